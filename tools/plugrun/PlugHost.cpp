#include "PlugHost.h"

#include <algorithm>
#include <cstdlib>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"

bool ParseControlSetting(const std::string& text, ControlSetting* out)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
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
        m_error = "cannot load " + path + ": " + m_library.ErrorText().str();
        return false;
    }
    auto create = m_library.Function<CreatePlugProc>(kCreatePlugSymbol);
    if (create == nullptr) {
        m_error = path + " exports no " + kCreatePlugSymbol;
        return false;
    }
    m_plug = create();
    if (m_plug == nullptr) {
        m_error = path + ": " + kCreatePlugSymbol + " returned no plug-in";
        return false;
    }
    m_plug->SetLanguage(kPlugLanguageEnglish);
    return true;
}

void CPlugHost::SetCapture(std::unique_ptr<CEdgeCapture> capture, double sampleRate, int channels)
{
    m_capture = std::move(capture);
    UseCapture(m_capture ? &m_capture->Source() : nullptr, m_capture ? m_capture->End() : 0, OneBusPerChannel(channels),
               sampleRate);
}

void CPlugHost::SetCapture(ISampleSource& source, LONGLONG end, PlugBusArray buses, double sampleRate)
{
    m_capture.reset();
    UseCapture(&source, end, std::move(buses), sampleRate);
}

void CPlugHost::UseCapture(ISampleSource* source, LONGLONG end, PlugBusArray buses, double sampleRate)
{
    m_source = source;
    m_end = end;
    m_buses = std::move(buses);
    m_info.Buses = &m_buses;
    m_info.SampleRate = static_cast<float>(sampleRate);
    m_info.TriggerPos = 0;
}

namespace {

void ApplyControl(CWnd& dialog, const ControlSetting& setting)
{
    CWnd* control = vyn::testkit::FindControl(dialog, setting.id);
    if (control == nullptr) return;
    if (setting.value == "click") {
        vyn::testkit::Click(dialog, setting.id);
        return;
    }
    if (auto* list = dynamic_cast<CComboBox*>(control)) {
        if (!setting.value.empty() && setting.value[0] == '#') {
            list->SetCurSel(std::atoi(setting.value.c_str() + 1));
            return;
        }
        if (list->SelectString(-1, setting.value.c_str()) >= 0) return;
    }
    vyn::testkit::SetText(dialog, setting.id, setting.value.c_str());
}

}  // namespace

bool CPlugHost::Setup(const std::vector<ControlSetting>& controls)
{
    vyn::testkit::ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        for (const ControlSetting& setting : controls)
            ApplyControl(dialog, setting);
        vyn::testkit::Click(dialog, IDOK);
        return IDOK;
    });
    bool confirmed = m_plug->ShowSetup(&m_info) != 0;
    if (!confirmed) confirmed = ConfirmModelessSetup(controls);
    if (!confirmed) m_error = "the settings dialog was not confirmed";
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
    for (const ControlSetting& setting : controls)
        ApplyControl(*window, setting);
    vyn::testkit::Click(*window, IDOK);
    setNotice(m_plug, nullptr, nullptr);
    return confirmed;
}

bool CPlugHost::Analyze()
{
    if (!m_plug->Analyze(&m_info, m_rows.get(), m_source)) {
        m_error = "the plug-in decoded nothing (buses that do not fit, or no capture)";
        return false;
    }
    return true;
}

std::vector<DecodedItem> CPlugHost::Items()
{
    std::vector<DecodedItem> items;
    auto setRecorder = m_library.Function<SetDrawRecorderProc>(kSetDrawRecorderSymbol);
    if (setRecorder == nullptr || m_source == nullptr) return items;
    const LONGLONG end = m_end;
    // Wide enough that every item gets its label: 32 pixels a sample, within the pixel range.
    const int width = static_cast<int>(std::min<LONGLONG>(end * 32, (1 << 30) - 1));
    for (int row = 0; row < m_rows->Count; ++row) {
        CDrawRecorder recorder;
        setRecorder(&recorder);
        m_plug->Draw(nullptr, width, 25, 0, row, 0, end);
        setRecorder(nullptr);
        for (const DrawRecord& r : recorder.records)
            if (r.kind == DrawRecord::kText) items.push_back({row, r.item.start, r.item.end, r.text.str()});
    }
    return items;
}
