/*
 * Runs a decoder plug-in from a shared library without a user: it loads the library, gives the
 * plug-in a capture and settings, lets it decode, and reads the items back. Load has to succeed
 * first, since later calls use m_plug unchecked; the capture and buses come before Setup and
 * Analyze, which pass them on through m_info and m_source. Analyze hands the plug-in m_rows, which
 * the item methods then go through. Calls that can be refused return false and leave the reason in
 * m_error.
 */
#include "PlugHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "DialogControls.h"
#include "framework-old/PlugFacade.h"
#include "framework/DrawSurface.h"
#include "platform/core/Trace.h"
#include "platform/testkit/UiTestKit.h"

namespace {

// ListSettings starts with this size and grows it as needed; SetSetting uses it as a fixed limit.
constexpr size_t kReasonBytes = 4096;
// The fallback draws items a window of samples at a time, 32 pixels a sample: every item is
// then wide enough for its label, and the window's pixels stay well inside int.
constexpr LONGLONG kDrawnWindowSamples = 1 << 20;
// A full window is 1048576 * 32 = 33554432 pixels wide, against an int's limit of 2147483647.
constexpr LONGLONG kPixelsPerSample = 32;

// The plug-in's trace lines while it lives, as the reason for a refusal ("area: message").
class CTraceReasons {
public:
    CTraceReasons()
    {
        vyn::SetTraceSinkForTesting([this](const char* line) {
            const std::string text = line;
            // A line "TIME area: message" is cut after its first space and keeps "area: message";
            // a line without a space is kept whole.
            const size_t space = text.find(' ');  // after the time
            m_reasons += (m_reasons.empty() ? "" : "; ") + (space == std::string::npos ? text : text.substr(space + 1));
        });
    }
    // The sink holds a pointer to this object, so it must be gone before the object is. A copy's
    // destructor would remove it too early, hence no copying.
    ~CTraceReasons() { vyn::SetTraceSinkForTesting({}); }
    CTraceReasons(const CTraceReasons&) = delete;
    CTraceReasons& operator=(const CTraceReasons&) = delete;
    std::string Text() const { return m_reasons.empty() ? "it gave no reason" : m_reasons; }

private:
    std::string m_reasons;
};

// Takes the items of one row from the shapes Draw paints, keeping nothing: each labelled item
// once, in the order drawn (an item that reaches over a window's edge is drawn in both).
class CItemCollector final : public IDrawSurface {
public:
    // The sink is kept by reference and must outlive the collector.
    CItemCollector(int row, const CPlugHost::ItemSink& sink) : m_row(row), m_sink(sink) {}
    void Polyline(const POINT*, int, COLORREF, const DrawnItemInfo& item) override { Take(item); }
    void Polygon(const POINT*, int, COLORREF, const DrawnItemInfo& item) override { Take(item); }
    int TextWidth(const CString& text) override { return CDrawRecorder::kCharWidth * text.GetLength(); }
    void Text(const CString&, const RECT&, COLORREF, const DrawnItemInfo& item) override { Take(item); }

private:
    void Take(const DrawnItemInfo& item)
    {
        // Pairs compare by start, then by end, and only a greater one passes. After (100, 200),
        // the same item's outline or text is dropped, as is (90, 300), while (100, 250) is taken.
        // The initial -1 lets an item at sample 0 through.
        if (item.label.IsEmpty() || std::make_pair(item.start, item.end) <= std::make_pair(m_lastStart, m_lastEnd))
            return;
        m_sink({m_row, 0, 0, item.start, item.end, item.label.GetString()});
        m_lastStart = item.start, m_lastEnd = item.end;
    }

    int m_row;
    const CPlugHost::ItemSink& m_sink;
    LONGLONG m_lastStart = -1, m_lastEnd = -1;
};

}  // namespace

// Splits at the first '=', so "1001=a=b" gives ID 1001 and value "a=b". The number must end
// exactly at that '=' and lie in 1 to 65535: "12x=3", "0=3" and "12=" are refused, and `out` is
// then left unchanged.
bool ParseControlSetting(const std::string& text, ControlSetting* out)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
    char* stop = nullptr;
    const unsigned long id = std::strtoul(text.c_str(), &stop, 10);
    if (stop != text.c_str() + equals || id == 0 || id > 0xFFFF) return false;
    out->id = static_cast<unsigned>(id);
    out->value = text.substr(equals + 1);
    return true;
}

CPlugHost::~CPlugHost()
{
    if (m_plug != nullptr) delete m_plug;  // before the library goes
}

bool CPlugHost::Load(const std::string& path)
{
    if (!m_library.Open(path.c_str())) {
        m_error = "cannot open " + path + ": " + m_library.ErrorText().str();
        return false;
    }
    auto create = m_library.Function<CreatePlugProc>(kCreatePlugSymbol);
    if (create == nullptr) {
        m_error = "cannot open " + path + ": it exports no " + kCreatePlugSymbol + " (not a plug-in)";
        return false;
    }
    m_plug = create();
    if (m_plug == nullptr) {
        m_error = "cannot open " + path + ": " + kCreatePlugSymbol + " returned no plug-in";
        return false;
    }
    m_plug->SetLanguage(kPlugLanguageEnglish);
    // These exports are optional: a missing one leaves a null pointer, which has to be tested
    // before the call.
    m_listSettings = m_library.Function<ListPlugSettingsProc>(kListPlugSettingsSymbol);
    m_setSetting = m_library.Function<SetPlugSettingProc>(kSetPlugSettingSymbol);
    m_listItems = m_library.Function<ListPlugItemsProc>(kListPlugItemsSymbol);
    m_countRowItems = m_library.Function<CountPlugRowItemsProc>(kCountPlugRowItemsSymbol);
    m_listRowPart = m_library.Function<ListPlugRowItemsProc>(kListPlugRowItemsSymbol);
    return true;
}

// The counts are of use only with the function that lists part of a row, so both exports are
// required. One negative count gives up the whole answer; an empty vector, by contrast, means
// there are no rows.
std::optional<std::vector<LONGLONG>> CPlugHost::RowItemCounts() const
{
    if (m_countRowItems == nullptr || m_listRowPart == nullptr) return std::nullopt;
    std::vector<LONGLONG> counts;
    for (int row = 0; row < m_rows->Count; ++row) {
        counts.push_back(m_countRowItems(m_plug, row));
        if (counts.back() < 0) return std::nullopt;
    }
    return counts;
}

void CPlugHost::SetCapture(std::unique_ptr<CEdgeCapture> capture, double sampleRate, int channels)
{
    SetCapture(std::move(capture), sampleRate, OneBusPerChannel(channels));
}

void CPlugHost::SetCapture(std::unique_ptr<CEdgeCapture> capture, double sampleRate, PlugBusArray buses)
{
    // The source and the end are read before the move, which leaves `capture` empty. A null
    // capture becomes a null source with end 0.
    ISampleSource* source = capture ? &capture->Source() : nullptr;
    const LONGLONG end = capture ? capture->End() : 0;
    UseCapture(std::move(capture), source, end, std::move(buses), sampleRate);
}

void CPlugHost::SetCapture(std::unique_ptr<CRunCapture> capture, double sampleRate, PlugBusArray buses)
{
    ISampleSource* source = capture ? &capture->Source() : nullptr;
    const LONGLONG end = capture ? capture->End() : 0;
    UseCapture(std::move(capture), source, end, std::move(buses), sampleRate);
}

// Nothing is owned here: the caller keeps the source alive until ReleaseCapture or the next
// capture.
void CPlugHost::SetCapture(ISampleSource& source, LONGLONG end, PlugBusArray buses, double sampleRate)
{
    UseCapture(nullptr, &source, end, std::move(buses), sampleRate);
}

// The shared_ptr<void> remembers how to destroy what it was made from, so one member can own
// either kind of capture.
void CPlugHost::UseCapture(std::shared_ptr<void> owner, ISampleSource* source, LONGLONG end, PlugBusArray buses,
                           double sampleRate)
{
    m_capture = std::move(owner);
    m_source = source;
    m_end = end;
    m_buses = std::move(buses);
    // m_info points at the member, not at the argument, so the buses stay valid for later Setup
    // and Analyze calls.
    m_info.Buses = &m_buses;
    m_info.SampleRate = static_cast<float>(sampleRate);
    m_info.TriggerPos = 0;
}

// The buses and the sample rate stay in m_info; with the source null, DrawnItems returns at once.
void CPlugHost::ReleaseCapture()
{
    m_capture.reset();
    m_source = nullptr;
    m_end = 0;
}

bool CPlugHost::ListSettings(std::string* lines)
{
    if (!NamesSettings()) {
        m_error = std::string("the plug-in names no settings fields (it exports no ") + kListPlugSettingsSymbol +
                  "); set its dialog's controls with --setup ID=VALUE";
        return false;
    }
    std::vector<char> text(kReasonBytes);
    for (;;) {
        const int needed = m_listSettings(m_plug, text.data(), static_cast<int>(text.size()));
        if (needed < 0) return m_error = "the plug-in could not list its settings", false;
        // The returned length must leave a byte spare. For 4096 bytes in the first buffer of 4096
        // the test fails, the buffer grows to 4097, and the plug-in is asked again.
        if (static_cast<size_t>(needed) < text.size()) return *lines = std::string(text.data(), needed), true;
        text.resize(static_cast<size_t>(needed) + 1);
    }
}

bool CPlugHost::HasSetting(const std::string& field)
{
    std::string lines;
    if (!ListSettings(&lines)) return false;
    // The added line break lets the first line match like the others, and the tab ends the name,
    // so "baud" does not match a field "baudrate".
    return ("\n" + lines).find("\n" + field + "\t") != std::string::npos;
}

bool CPlugHost::SetSetting(const std::string& field, const std::string& value, const std::string& given)
{
    if (!NamesSettings()) {
        m_error = given + field + "=" + value + ": the plug-in names no settings fields (it exports no " +
                  kSetPlugSettingSymbol + "); set its dialog's controls with --setup ID=VALUE";
        return false;
    }
    std::vector<char> why(kReasonBytes, '\0');
    if (m_setSetting(m_plug, field.c_str(), value.c_str(), why.data(), static_cast<int>(why.size())) != 0) return true;
    // Ends the text even if the plug-in filled the whole buffer with its reason.
    why.back() = '\0';
    m_error = given + field + "=" + value + " refused: " + why.data();
    return false;
}

// Each value is checked just before it is set, so the check sees the dialog as the earlier
// settings left it. A refusal stops there without clicking OK, though the earlier values are
// already in the controls.
bool CPlugHost::FillAndConfirm(CWnd& dialog, const std::vector<ControlSetting>& controls)
{
    std::string why;
    for (const ControlSetting& setting : controls) {
        if (!CheckControlValue(dialog, setting.id, setting.value, &why)) {
            m_error = "--setup " + std::to_string(setting.id) + "=" + setting.value + " refused: " + why;
            return false;
        }
        SetControl(dialog, setting.id, setting.value);
    }
    // A box is answered at once (the run never waits on one); the dialog showing one refused.
    vyn::testkit::FakeDialogs boxes;
    vyn::testkit::Click(dialog, IDOK);
    if (boxes.Boxes().empty()) return true;
    m_error = "the plug-in refused its settings:";
    for (const auto& box : boxes.Boxes())
        m_error += std::string(" ") + box.text.GetString();
    return false;
}

bool CPlugHost::Setup(const std::vector<ControlSetting>& controls)
{
    m_error.clear();
    vyn::testkit::FakeDialogs boxes;  // boxes while the dialog opens are answered, never waited on
    vyn::testkit::ModalDriver modal;
    bool filled = false;
    // Registered before ShowSetup, because a modal dialog keeps that call from returning until it
    // is answered.
    modal.Then([&](CWnd& dialog) {
        filled = true;
        return FillAndConfirm(dialog, controls) ? IDOK : IDCANCEL;
    });
    bool confirmed = m_plug->ShowSetup(&m_info) != 0;
    // `filled` tells whether a modal dialog came up. If one did and was refused, the modeless way
    // is not tried and FillAndConfirm's reason stands.
    if (!confirmed && !filled) confirmed = ConfirmModelessSetup(controls);
    if (!confirmed && m_error.empty()) m_error = "the settings dialog was not confirmed";
    return confirmed;
}

bool CPlugHost::ConfirmModelessSetup(const std::vector<ControlSetting>& controls)
{
    // Plug-ins of the older framework show their settings window modeless and report the user's
    // OK afterwards through their confirmed-settings notice.
    auto settingsWindow = m_library.Function<SettingsWindowProc>(kSettingsWindowSymbol);
    auto setNotice = m_library.Function<SetConfirmedNoticeProc>(kSetConfirmedNoticeSymbol);
    if (settingsWindow == nullptr || setNotice == nullptr) return false;
    CWnd* window = settingsWindow(m_plug);
    if (window == nullptr || !window->IsWindowVisible()) return false;
    bool confirmed = false;
    setNotice(
        m_plug, [](void* flag) { *static_cast<bool*>(flag) = true; }, &confirmed);
    const bool filled = FillAndConfirm(*window, controls);
    // The notice holds the address of the local `confirmed`, so it is withdrawn before this method
    // returns.
    setNotice(m_plug, nullptr, nullptr);
    // Both are needed: OK raised no message box, and the plug-in reported the confirmation.
    return filled && confirmed;
}

bool CPlugHost::Analyze()
{
    // Collects traces during this call only; they are used just for the refusal's message.
    CTraceReasons reasons;
    vyn::testkit::FakeDialogs boxes;  // a plug-in's message after decoding is printed, never waited on
    const bool analyzed = m_plug->Analyze(&m_info, m_rows.get(), m_source) != 0;
    for (const auto& box : boxes.Boxes())
        std::fprintf(stderr, "plugrun: the plug-in says: %s\n", box.text.GetString());
    if (analyzed) return true;
    m_error = "the plug-in refused its buses or decoded nothing: " + reasons.Text();
    return false;
}

void CPlugHost::DrawnItems(const ItemSink& sink)
{
    auto setRecorder = m_library.Function<SetDrawRecorderProc>(kSetDrawRecorderSymbol);
    if (setRecorder == nullptr || m_source == nullptr) return;
    for (int row = 0; row < m_rows->Count; ++row) {
        // A new collector for each row, as positions start low again there; within the row it is
        // kept across windows, so an item drawn in two of them is passed on once.
        CItemCollector collector(row, sink);
        // A plug-in object that takes no recorder would draw on the null device context.
        if (setRecorder(m_plug, &collector) == 0) return;
        for (LONGLONG first = 0; first < m_end; first += kDrawnWindowSamples) {
            // With m_end at 2500000 the windows start at 0, 1048576 and 2097152. The last holds
            // 402848 samples, and its width shrinks with it to keep the same scale.
            const LONGLONG last = std::min(m_end, first + kDrawnWindowSamples);
            m_plug->Draw(nullptr, static_cast<int>((last - first) * kPixelsPerSample), 25, 0, row, first, last);
        }
        // The collector ends with this pass of the loop, so the plug-in must let go of it first.
        setRecorder(m_plug, nullptr);
    }
}

// Holds the whole list in memory at once; for a long capture, ForEachItem with a sink avoids that.
std::vector<DecodedItem> CPlugHost::Items()
{
    std::vector<DecodedItem> items;
    auto keep = [&items](const DecodedItemView& item) {
        items.push_back({item.row, item.type, item.value, item.start, item.end, item.text});
    };
    ForEachItem(keep);
    return items;
}
