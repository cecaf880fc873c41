/*
 * Joins the LIN decoder to the plug-in kit: it declares the settings and their dialog, the look of
 * the decoded items, the export text and the answer to a trigger request. The decoder's item
 * timeline feeds both the row display and the export, while the settings record supplies the
 * number format, the export file counter and the trigger choice. A trigger request first reloads
 * the bus from the current capture, then builds the program from the settings and that bus.
 * Confirming the settings restarts the export numbering.
 */
#include "LinPlug.h"

#include "framework/TimeText.h"
#include "platform/core/Paths.h"

using namespace lin_ids;

namespace {

const PlugDescriptor kLinDescriptor{
    "LINBus",
    "1.20",
    SameText("LIN"),
    {"基于LIN传输协议，对逻辑分析仪采集回来的数据按照LIN协议进行解码。支持LIN2.1协议，并向下兼容。",
     "This Plug_in can decode acquired data base on standard LIN bus Specifications,support V2.1 and has backward "
     "compatibility."},
    DrawGuard{},
    PlugTiming::kMeasuresTime,
};

// A row position is the bus index, plus 1 when the row goes after the bus: for bus 3 it is 3 or 4.
// The highest bus therefore needs one more than its index.
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
constexpr size_t kMinShownItems = 4;
constexpr int kFileCounterWrap = 65536;

// The form passes the record untyped, so this check fits only a form whose record is a
// CLinSettings. The reason is written on each call, and an empty one means the rate is accepted.
BOOL CheckRate(const void* record, int language, CString* why)
{
    *why = LinSettingsProblem(*static_cast<const CLinSettings*>(record), language);
    return why->IsEmpty();
}

// A value of the export in the display format: decimal, a character's name, or hexadecimal.
CString ExportValue(int value, int format)
{
    CString text;
    if (format == kFormatDecimal) {
        text.Format("%d", value);
    } else if (format == kFormatCharacter && value >= 0 && value < 128) {
        // Only 0 to 127 have a character's name; in the character format a byte of 200 falls
        // through to hexadecimal and comes out as 0xC8.
        text = FormatCharValue(value);
        text.Trim("'");
    } else {
        text.Format("0x%X", static_cast<unsigned>(value));
    }
    return text;
}

}  // namespace

CString CLinSettings::DefaultSavePath() { return vyn::DefaultDocumentPath("E:\\LIN.xls"); }

const DeclaredSettings& CLinSettings::Declared()
{
    using S = CLinSettings;
    // Rows follow the dialog, while the Stored numbers form an order of their own, 0 to 17 with
    // each used once: rowName is 3 and rowPosition 2, although the name's control comes first.
    // Within a row, fields match controls by position, so NoSetting holds the place of a control
    // that has no field. Numbers 12 to 15 have no row in this dialog, and 16 and 17 stay out of
    // the capture document.
    static const DeclaredSettings declared(
        "lin", kLinSettingsVersion, kLinSettingsVersion,
        {
            GroupRow({"LIN总线设置", "LIN Bus"}),
            Edits(NumberRow({"波特率", "BaudRate"}, kBaudRate, nullptr, 1, 0),
                  // 0 or below gives no bit time: refused on load and by the dialog's check
                  {Stored(0, IntField("baudRate", &S::baudRate, 1, INT_MAX))}),
            Edits(WithPositionEntries(OutputRow({0, kBus, kRowName, kPosition, 0}, {}),
                                      {"在DATA总线上面", "Before DATA Bus"}, {"在DATA总线下面", "After DATA Bus"}),
                  {NoSetting(), Stored(1, BusField("busIndex", &S::busIndex)),
                   Stored(3, TextField("rowName", &S::rowName)),
                   Stored(2, IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition)), NoSetting()}),
            GroupRow({"显示", "Display"}),
            Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                  {Stored(4, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
            Edits(ColoursRow({SameText("Break"), SameText("SyncField"), SameText("ID"), SameText("DATA")},
                             {kBreakColour, kSyncFieldColour, kIdColour, kDataColour}, {}),
                  {Stored(5, ColourField("breakColour", &S::breakColour)),
                   Stored(6, ColourField("syncFieldColour", &S::syncFieldColour)),
                   Stored(7, ColourField("idColour", &S::idColour)),
                   Stored(8, ColourField("dataColour", &S::dataColour))}),
            Edits(ColoursRow({SameText("Check"), SameText("START"), SameText("STOP")},
                             {kCheckColour, kStartColour, kStopColour}, {}),
                  {Stored(9, ColourField("checkColour", &S::checkColour)),
                   Stored(10, ColourField("startColour", &S::startColour)),
                   Stored(11, ColourField("stopColour", &S::stopColour))}),
            Edits(CsvRow({"保存为Excel", "Save as Excel"}, {kSaveToFile, kSavePath, kBrowse}, {}, "xls"),
                  {Stored(16, BoolField("saveToFile", &S::saveToFile).Unarchived()),
                   Stored(17, TextField("savePath", &S::savePath).Unarchived())}),
        },
        {
            Stored(12, IntField("triggerKind", &S::triggerKind, INT_MIN, INT_MAX)),  // others build the break trigger
            Stored(13, TextField("triggerIdText", &S::triggerIdText)),
            Stored(14, IntField("reserved1", &S::reserved1, INT_MIN, INT_MAX)),
            Stored(15, IntField("reserved2", &S::reserved2, INT_MIN, INT_MAX)),
        },
        SetupForm{
            {"LIN设置", "LINSetup"},
            {},
            {{{"LIN总线", "LIN bus"}, "busIndex", 1}},
            CheckRate,
            nullptr,
            {
                {kBus, {kit_tips::kDataBus, ""}},
                {kRowName, {kit_tips::kRowName, ""}},
                {kPosition, {kit_tips::kRowPosition, ""}},
                {kHex, {kit_tips::kDisplayFormat, ""}},
                {kDecimal, {kit_tips::kDisplayFormat, ""}},
                {kAscii, {kit_tips::kDisplayFormat, ""}},
                {kSavePath,
                 {"将解码后的数据保存到指定文件中\r\n保存的文件名后面会根据设置的总线名称自动完成保存文件名称\r\n"
                  "连续保存中通过数字后缀代表其保存的先后，各个文件间数据并不连续",
                  ""}},
            },
        });
    return declared;
}

CLinPlug::CLinPlug() : CKitPlug(kLinDescriptor) { ApplySettings(); }

void CLinPlug::RegisterResources(HINSTANCE module)
{
    // This static function hides the kit's own, so the kit's resources are registered only because
    // it is called here.
    CKitPlug::RegisterResources(module);
    CLinTriggerDlg::RegisterTemplates(module);
}

BOOL CLinPlug::GetRows(PlugRowList* rows)
{
    // This counts timeline items, not frames: a frame with a single response byte already gives at
    // least eleven, eight for the header and three for the byte.
    const size_t items = m_decoder.items.Size();
    if (items < kMinShownItems) {
        VYN_TRACE("lin", "no LIN frame found");
        return FALSE;
    }
    if (items == kMinShownItems) return AddOutputRows(rows, Outputs());  // too little to export
    return CKitPlug::GetRows(rows);
}

const std::vector<ItemStyle>& CLinDecoder::ItemStyles()
{
    // The last column names colour fields as Declared() spells them, so renaming a field there
    // means changing it here too.
    static const std::vector<ItemStyle> styles{
        {kLinBreakItem, ItemShape::Text, SameText("Break"), nullptr, 0, "breakColour"},
        {kLinSyncItem, ItemShape::Text, SameText("SyncField"), nullptr, 8, "syncFieldColour"},
        {kLinIdItem, ItemShape::NameValue, SameText("ID"), nullptr, 6, "idColour"},
        {kLinDataItem, ItemShape::NameValue, SameText("DATA"), nullptr, 8, "dataColour"},
        {kLinCheckItem, ItemShape::NameValue, SameText("Check"), nullptr, 8, "checkColour"},
        {kLinStartItem, ItemShape::Text, SameText("START"), nullptr, 0, "startColour"},
        {kLinStopItem, ItemShape::Text, SameText("STOP"), nullptr, 0, "stopColour"},
    };
    return styles;
}

CString CLinPlug::CsvText() const
{
    CString text = "Time(ms)\tID\tData\t……";
    // Items come in time order, so a sync item opens a line and the identifier and data after it
    // fill that line. Check items are left out, which drops the parity and the last response byte.
    // In hexadecimal, identifier 1 with response bytes 0x12, 0x34 and 0xB8 gives the time, 0x1,
    // 0x12 and 0x34, each followed by a tab.
    for (const ResultItem& item : m_decoder.items) {
        if (item.type == kLinSyncItem) {
            // A frame's line starts at the identifier field (the sync field's end).
            CString time;
            // The cast makes the division a floating-point one before the step to milliseconds:
            // sample 520 at 1 MHz gives 0.520000.
            time.Format("\r\n%5f\t", static_cast<double>(item.end) / Context().sampleRate * 1000.0);
            text += time;
        } else if (item.type == kLinIdItem || item.type == kLinDataItem) {
            text += ExportValue(item.value, m_settings.displayFormat) + "\t";
        }
    }
    return text;
}

CString CLinPlug::ExportPath(const CString& path)
{
    CString numbered;
    numbered.Format("%s_%d", path.GetString(), m_settings.fileCounter);
    // The number moves on with each call, whether or not a file gets written. After 65535 it
    // returns to 0, and names used earlier come round again.
    m_settings.fileCounter = (m_settings.fileCounter + 1) % kFileCounterWrap;
    return numbered;
}

void CLinPlug::OnSettingsConfirmed()
{
    CKitPlug::OnSettingsConfirmed();
    m_settings.fileCounter = 0;
}

CWnd* CLinPlug::ShowTrigger(const PlugCaptureInfo* info, CWnd* parent)
{
    GetTriggerDlg().SetLanguage(m_language);  // the page in the plug-in's language
    return CKitPlug::ShowTrigger(info, parent);
}

int CLinPlug::GetTrigger(char* buffer)
{
    return AnswerTextTrigger(buffer, [this](CString* text) {
        // The program is built for the channels in this line's mask, so the bus must be loaded
        // before the build; otherwise it could name the channels of an earlier capture.
        m_decoder.line.LoadBus(Context());  // the LIN bus of the capture the host shows now
        std::string program;
        CString why;
        const bool built = BuildLinTriggerProgram(m_settings, m_decoder.line, m_language, &program, &why);
        // Shown before the result is tested, so that a successful build, which leaves the reason
        // empty, clears the message of an earlier refusal.
        GetTriggerDlg().ShowReason(why);
        if (!built) {
            RefuseTrigger("lin", why);
            return FALSE;
        }
        *text = program.c_str();
        return TRUE;
    });
}

VYN_PLUG_ENTRY(CLinPlug)
