/*
 * Carries a capture from the host through decoding to two drawn rows, steered by one settings
 * record. A static table ties every setting to its place in the archive and, where it has one, its
 * dialog control, so dialog, archive and text access share one description. Analyze hands the
 * record to the decoder and maps a row key to each of its two timelines; Draw and ListItems then
 * look the timelines up by those keys and show nothing before an analysis has filled the map.
 * Settings changes are made on a copy that replaces the record only on success. The trigger
 * program depends on a channel mask noted from the last capture seen.
 */
#include "FlexRayPlug.h"

#include <string>

#include "framework/ItemDrawing.h"
#include "framework/SetupDialog.h"
#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"

using namespace flexray_ids;

namespace {

constexpr int kMaxRowKey = kMaxFieldBusIndex + 1;
constexpr LONGLONG kFewestDrawnSamples = 10;
// Indexed by record slot, like kColourFields and kColourButtons; the three must keep the same
// order or a button edits another item's colour.
const char* const kColourNames[kFlexRayColourCount] = {"TSS", "FSS",    "BSS",   "DATA_P",  "FES", "DTS", "RB",
                                                       "PP",  "NF",     "SY",    "SF",      "ID",  "PL",  "CRC_H",
                                                       "CC",  "DATA_L", "CRC_T", "CAS_MTS", "WUS"};
const char* const kColourFields[kFlexRayColourCount] = {
    "colourTSS", "colourFSS",    "colourBSS",   "colourDATA_P",  "colourFES", "colourDTS", "colourRB",
    "colourPP",  "colourNF",     "colourSY",    "colourSF",      "colourID",  "colourPL",  "colourCRC_H",
    "colourCC",  "colourDATA_L", "colourCRC_T", "colourCAS_MTS", "colourWUS"};

// The accessor takes the record as a parameter and captures only the index, so one field serves
// the live record and the temporary copies alike.
SettingsField ColourEntry(int index)
{
    SettingsField f;
    f.name = kColourFields[index];
    f.kind = FieldKind::Colour;
    f.min = 0;
    f.max = kMaxColour;
    f.number = [index](void* record) {
        return &static_cast<CFlexRaySettings*>(record)->colours[static_cast<size_t>(index)];
    };
    return f;
}

void Answer(char* text, const char* value) { CopyText(text, kPlugTextSize, value); }

}  // namespace

const DeclaredSettings& CFlexRaySettings::Declared()
{
    using S = CFlexRaySettings;
    static const DeclaredSettings declared = [] {
        constexpr int kColourSlots = kFlexRayColourCount;  // the colours come first in the record
        // Rows stand in dialog order, while the number given to Stored is the place in the record.
        // The rate is shown first yet has slot 19 + 4 = 23, after the buses (19, 20) and the row
        // keys (21, 22). Renumbering a slot changes the archive layout.
        std::vector<DeclaredRow> rows{
            GroupRow({"传输速率设置(MB/s)", "Transmission rate setting(MB/s)"}),
            Edits(RadioRow({}, {kRate, kRate + 1, kRate + 2, kRate + 3}, nullptr,
                           {SameText("10"), SameText("5"), SameText("2.5"), {"自动识别", "automatic identification"}}),
                  {Stored(kColourSlots + 4, ChoiceField("rate", &S::rate, {"10M", "5M", "2.5M", "detect"}))}),
            GroupRow({"总线设置", "bus setting"}),
            Edits(BusRow({"数据总线", "data bus"}, kDataBus, nullptr),
                  {Stored(kColourSlots, BusField("dataBus", &S::dataBus))}),
            Edits(BusRow({"使能总线", "enable bus"}, kTxenBus, nullptr),
                  {Stored(kColourSlots + 1, BusField("txenBus", &S::txenBus))}),
            Edits(CheckRow({"消除毛刺", "remove glitch"}, kRemoveGlitch, nullptr),
                  {Stored(kColourSlots + 5, BoolField("removeGlitch", &S::removeGlitch).Unarchived())}),
            GroupRow({"颜色设置", "color picker"}),
        };
        // Four colours a row: 19 colours give four full rows and a last one of three, where the
        // min stops at 19.
        for (int first = 0; first < kFlexRayColourCount; first += 4) {
            std::vector<LanguageText> labels;
            std::vector<UINT> ids;
            std::vector<Setting> colours;
            for (int i = first; i < std::min(first + 4, kFlexRayColourCount); ++i) {
                labels.push_back(SameText(kColourNames[i]));
                ids.push_back(kColourButtons[static_cast<size_t>(i)]);
                colours.push_back(Stored(i, ColourEntry(i)));
            }
            rows.push_back(Edits(ColoursRow(labels, ids, {}), colours));
        }
        // The two row keys have no control in the dialog; they are listed apart so that they are
        // still archived.
        return DeclaredSettings(
            "FlexRay", 1, 1, std::move(rows),
            {
                Stored(kColourSlots + 2, IntField("bitRowKey", &S::bitRowKey, 0, kMaxRowKey)),
                Stored(kColourSlots + 3, IntField("frameRowKey", &S::frameRowKey, 0, kMaxRowKey)),
            },
            SetupForm{
                {"FlexRay插件设置", "FlexRay Plugin"},
                {},
                {{{"数据", "data"}, "dataBus", kAnyBusWidth}, {{"使能", "TxEN"}, "txenBus", kAnyBusWidth}},
            });
    }();
    return declared;
}

BOOL CFlexRaySettings::Serialize(CArchive& ar)
{
    const CSettingsFields& fields = Fields();
    if (ar.IsStoring()) {
        ar << CString(kFlexRayRecordVersion);
        fields.StoreFields(ar, this);
        return TRUE;
    }
    CString version;
    ar >> version;
    if (version != kFlexRayRecordVersion) {
        VYN_TRACE("FlexRay", "settings refused: version \"%s\" is not \"%s\"", version.GetString(),
                  kFlexRayRecordVersion);
        return FALSE;
    }
    // Starting from the current record keeps removeGlitch, which the archive does not hold, at its
    // present value.
    CFlexRaySettings loaded = *this;
    CString why;
    if (!fields.LoadFields(ar, &loaded, 1, &why)) return FALSE;
    *this = loaded;
    return TRUE;
}

CFlexRayPlug::CFlexRayPlug() = default;

void CFlexRayPlug::RegisterResources(HINSTANCE module)
{
    RegisterSetupForm(module, kSetupDialog, kEnglishSetupDialog, CFlexRaySettings::Form(), CFlexRaySettings::Fields());
}

// Without a bus list the previous mask stays. With one, the mask is cleared first, so a bus index
// out of range or a channel above 31 leaves 0, which TriggerProgram takes as unknown. A TxEN bus
// on channel 1 alone gives 0x02.
void CFlexRayPlug::KeepTxenMask(const PlugCaptureInfo* info)
{
    if (info == nullptr || info->Buses == nullptr) return;
    m_txenWord = 0;
    if (m_settings.txenBus < 0 || static_cast<size_t>(m_settings.txenBus) >= info->Buses->size()) return;
    const ChannelMask& mask = (*info->Buses)[static_cast<size_t>(m_settings.txenBus)].Mask;
    for (size_t word = 1; word < std::size(mask.Words); ++word)
        if (mask.Words[word] != 0) return;  // a channel above 31 cannot be named in a program
    m_txenWord = mask.Words[0];
}

BOOL CFlexRayPlug::ShowSetup(const PlugCaptureInfo* info)
{
    CResourceScope scope(AfxGetInstanceHandle());
    CFlexRaySettings edited = m_settings;
    edited.removeGlitch = 0;  // always opens unticked
    CFormSetupDlg dialog(CFlexRaySettings::Form(), CFlexRaySettings::Fields(), &edited, info, m_language,
                         m_language == kPlugLanguageChinese ? kSetupDialog : kEnglishSetupDialog, nullptr);
    if (dialog.DoModal() != IDOK) return FALSE;
    m_settings = edited;
    // Must follow the assignment, because the mask is looked up with the TxEN bus just chosen.
    KeepTxenMask(info);
    return TRUE;
}

BOOL CFlexRayPlug::Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source)
{
    if (rows == nullptr) return FALSE;
    // Cleared before the remaining checks, so a refused analysis offers no rows and leaves no
    // timeline of an earlier capture to draw.
    rows->Count = 0;
    m_rows.clear();
    m_refusal.Empty();
    if (info == nullptr || info->Buses == nullptr || source == nullptr) return FALSE;
    // Done before Prepare can refuse, so the trigger program is available even when the capture
    // cannot be decoded.
    KeepTxenMask(info);
    const DecodeContext context = DecodeContext::From(info, source);
    if (!m_decoder.Prepare(m_settings, context, info->SampleRate, &m_refusal)) {
        VYN_TRACE("FlexRay", "analysis refused: %s", m_refusal.GetString());
        return FALSE;
    }
    // Both rows go after the host's last bus, the bit row first.
    const int busCount = static_cast<int>(info->Buses->size());
    // The keys go into the settings record and are therefore archived with it. With two buses they
    // are 2 and 3.
    m_settings.bitRowKey = busCount;
    m_settings.frameRowKey = busCount + 1;
    rows->Count = 2;
    rows->Rows[0].Position = busCount;
    CopyText(rows->Rows[0].Name, kPlugRowNameSize, "DATA");
    rows->Rows[1].Position = busCount;
    CopyText(rows->Rows[1].Name, kPlugRowNameSize, "FRAME");
    const BOOL walked = m_decoder.Decode();
    // The map points into m_decoder, which must live as long as the entries. It is filled whatever
    // Decode returned, so items found before a failure can still be shown.
    m_rows[m_settings.bitRowKey] = &m_decoder.bits;
    m_rows[m_settings.frameRowKey] = &m_decoder.frames;
    return walked;
}

// Row 0 is the bit row and row 1 the frame row. Null means another row number, or a key that the
// last analysis did not enter.
const ResultTimeline* CFlexRayPlug::RowTimeline(int row) const
{
    if (row < 0 || row > 1) return nullptr;
    const auto found = m_rows.find(row == 0 ? m_settings.bitRowKey : m_settings.frameRowKey);
    return found == m_rows.end() ? nullptr : found->second;
}

int CFlexRayPlug::Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last)
{
    // The difference is what counts: 0 to 9 draws nothing, 0 to 10 is drawn.
    if (last - first < kFewestDrawnSamples) return 0;
    const ResultTimeline* timeline = RowTimeline(row);
    if (timeline == nullptr) return 0;
    const DrawContext view = MakeDrawContext({dc, width, height, top, first, last}, kFormatHex);
    if (row == 0)
        m_painter.DrawBitRow(view, *timeline);
    else
        m_painter.DrawFrameRow(view, *timeline);
    return 1;
}

BOOL CFlexRayPlug::Serialize(CArchive* ar) { return ar != nullptr && m_settings.Serialize(*ar); }

CString CFlexRayPlug::TriggerProgram() const
{
    if (m_txenWord == 0) return "";
    CString program;
    // Two hex digits are the minimum, not a limit: channel 1 prints 0x02, channel 12 prints
    // 0x1000.
    program.Format("bus  TxEN = 0x%02X;data Edge = low;Step0: if(TxEN goes Edge){goto trigger;}",
                   static_cast<unsigned>(m_txenWord));
    return program;
}

// The buffer is both request and answer: its first byte must hold the request code, and the text
// then overwrites it, so a caller sets it again before asking anew. When 0 is returned the buffer
// is untouched.
int CFlexRayPlug::GetTrigger(char* buffer)
{
    // Only the text is offered; no compiled records.
    if (buffer == nullptr || static_cast<unsigned char>(buffer[0]) != kPlugTriggerTextRequest) return 0;
    const CString program = TriggerProgram();
    if (program.IsEmpty()) {
        VYN_TRACE("FlexRay", "no trigger program: the TxEN bus has no channel among 0 to 31 in the last capture");
        return 0;
    }
    CopyText(buffer, kPlugTriggerTextBytes, program.GetString());
    return 1;
}

int CFlexRayPlug::SetLanguage(int codePage)
{
    // Any code is accepted; whatever is not kPlugLanguageChinese gets the English texts and
    // dialog.
    m_language = codePage;
    return 1;
}

int CFlexRayPlug::GetName(char* text)
{
    Answer(text, m_language == kPlugLanguageChinese ? "FlexRay协议分析" : "FlexRay Protocol Analyzer");
    return 1;
}

int CFlexRayPlug::GetDescription(char* text)
{
    Answer(text, m_language == kPlugLanguageChinese ? "用于测试FlexRay协议基本功能的分析插件"
                                                    : "Plugin that analyze the basic function of the FlexRay Protocol");
    return 1;
}

int CFlexRayPlug::GetVersion(char* text)
{
    Answer(text, m_version.GetString());
    return 1;
}

int CFlexRayPlug::GetId(char* text)
{
    Answer(text, "FLEXRAY");
    return 1;
}

CString CFlexRayPlug::ListSettings() { return CFlexRaySettings::Fields().Listing(&m_settings); }

BOOL CFlexRayPlug::SetSetting(const char* field, const char* value, CString* why)
{
    // A refused field or value leaves the live record as it was. An accepted one reaches the
    // decoder with the next Analyze.
    CFlexRaySettings edited = m_settings;
    if (!CFlexRaySettings::Fields().SetFromText(field, value, &edited, why)) return FALSE;
    m_settings = edited;
    return TRUE;
}

LONGLONG CFlexRayPlug::ListItems(PlugItemSink sink, void* context)
{
    LONGLONG count = 0;
    for (int row = 0; row < 2; ++row) {
        const ResultTimeline* timeline = RowTimeline(row);
        if (timeline == nullptr) continue;
        for (const ResultItem& item : *timeline) {
            // Gaps are neither reported nor counted. An item of unknown type is, with an empty
            // text.
            if (item.type == kIdleItemType) continue;
            const CString text = row == 0 ? CFlexRayPainter::BitLabel(item) : CFlexRayPainter::FrameLabel(item);
            // The text belongs to a local string, so the sink must copy it if it needs it after
            // returning.
            sink(context, row, item.type, item.value, item.start, item.end, text.GetString());
            ++count;
        }
    }
    return count;
}

namespace {
// Runs during the library's static initialisation. That works because Declared() builds its table
// on first call and reads only constant arrays.
const bool g_flexRayResources = [] {
    CFlexRayPlug::RegisterResources(AfxGetInstanceHandle());
    return true;
}();
}  // namespace

// No pointer to the new object is kept here, so releasing it is up to the receiver.
VYN_EXPORT ILogicPlug* CreatePlug()
{
    (void)g_flexRayResources;
    CResourceScope scope(AfxGetInstanceHandle());
    return new CFlexRayPlug;
}

VYN_PLUG_TOOL_EXPORTS
