/*
 * Joins the IIS decoder to the plug-in kit: the settings record and its dialog, the result rows,
 * the CSV text and the start of the trigger program. One declaration ties together a setting's
 * dialog row, its place in the stored record and its check, so these have to change together.
 * After a decode, the rows and the CSV text read the timelines held in m_decoder and do not decode
 * again. The trigger takes its buses from that decoder and the capture context, then leaves the
 * program text to BuildIisTriggerProgram.
 */
#include "IisPlug.h"

#include "framework/ItemDrawing.h"
#include "framework/TimeText.h"
#include "platform/ui/Services.h"

using namespace iis_ids;

namespace {

const PlugDescriptor kIisDescriptor{
    "I2S",
    "1.5",
    {"I2S", "I2S"},
    {"基于IIS传输协议，对逻辑分析仪采集回来的数据按照IIS协议进行解码",
     "This Plug_in can decode acquired data base on standard IIS bus Specifications"},
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // the rows go before or after the SD bus
// Counts items of the row of all words, not words alone: Decode closes that row with an idle item
// when capture is left after the last WS change. A capture where WS never changes yields one idle
// item and so stays below this.
constexpr size_t kLeastItems = 3;

// The order is tied to IisLengthBits, which turns an index into 8 * (index + 1) bits: index 2 is
// "24" and gives 24. Both length rows share this list, and their stored choice names follow the
// same order.
const std::vector<LanguageText> kLengths{SameText("8"), SameText("16"), SameText("24"), SameText("32")};

}  // namespace

// Builds the declaration once, on the first call, and returns the same object afterwards. Each
// entry binds a field of the record to a name, a stored place and, where it has a dialog row, a
// control.
const DeclaredSettings& CIisSettings::Declared()
{
    using S = CIisSettings;
    // The number given to Stored is the field's place in the record, not its place in the dialog:
    // the location row edits places 8, 10 and 12, while the name row above it edits 9. The numbers
    // cover 0 to 19 without a gap, and renumbering one would make existing documents load into the
    // wrong fields. The second list holds fields that are stored without a dialog row of their
    // own. A version 1 record ends at place 17.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "iis", kIisSettingsVersion, 1,
            {
                GroupRow({"总线设置", "Bus Property"}),
                Edits(BusRow({"串行时钟", "SCK"}, kSck, nullptr), {Stored(0, BusField("sckBus", &S::sckBus))}),
                Edits(BusRow({"WS总线", "WS"}, kWs, nullptr), {Stored(1, BusField("wsBus", &S::wsBus))}),
                Edits(BusRow({"数据总线", "SD"}, kSd, nullptr), {Stored(2, BusField("sdBus", &S::sdBus))}),
                GroupRow({"虚拟总线设置", "Result Setup"}),
                Edits(TextRow({"总线名称", "Result Name"}, kName, nullptr),
                      {Stored(9, TextField("i2sName", &S::i2sName))}),
                Edits(WithPositionEntries(LocationRow({"显示位置", "Location"}, kLocation, {"sdBus"}),
                                          {"在数据总线上面", "Above SD Bus"}, {"在数据总线下面", "Under SD Bus"}),
                      {Stored(8, IntField("i2sPosition", &S::i2sPosition, 0, kMaxRowPosition)),
                       Stored(10, IntField("highPosition", &S::highPosition, 0, kMaxRowPosition)),
                       Stored(12, IntField("lowPosition", &S::lowPosition, 0, kMaxRowPosition))}),
                GroupRow({"相关设置", "Setup"}),
                Edits(ChoiceRow({"协议格式", "Format"}, kFormat, nullptr,
                                {SameText("I2S"), SameText("Left"), SameText("Right")}),
                      {Stored(3, ChoiceField("format", &S::format, {"i2s", "left", "right"}))}),
                Edits(ChoiceRow({"采样位数", "Sampling Len"}, kSampleLen, nullptr, kLengths),
                      {Stored(4, ChoiceField("sampleLenIndex", &S::sampleLenIndex, {"8", "16", "24", "32"}))}),
                Edits(ChoiceRow({"有效位数", "Effective Len"}, kValidLen, nullptr, kLengths),
                      {Stored(5, ChoiceField("validLenIndex", &S::validLenIndex, {"8", "16", "24", "32"}))}),
                GroupRow({"显示方式", "Displaying Format"}),
                Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                      {Stored(15, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                GroupRow({"颜色设置", "Color Setup"}),
                Edits(ColourRow({"WS高电平", "WS HIGH"}, kHighColour, nullptr),
                      {Stored(16, ColourField("highColour", &S::highColour))}),
                Edits(ColourRow({"WS低电平", "WS LOW"}, kLowColour, nullptr),
                      {Stored(17, ColourField("lowColour", &S::lowColour))}),
                GroupRow({"存储", "Save"}),
                Edits(CsvRow({"保存", "Save"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(6, BoolField("saveCsv", &S::saveCsv)), Stored(7, TextField("csvPath", &S::csvPath))}),
            },
            {
                Stored(11, TextField("highName", &S::highName)),
                Stored(13, TextField("lowName", &S::lowName)),
                Stored(14, ChoiceField("triggerWsEdge", &S::triggerWsEdge, {"falling", "rising", "either"})),
                // Version 2 stores the CSV choice once more at the end; that copy is the one read.
                Stored(18, BoolField("saveCsvAgain", &S::saveCsv).Since(2)),
                Stored(19, TextField("csvPathAgain", &S::csvPath).Since(2)),
            },
            SetupForm{
                {"IIS设置", "IISSetup"},
                {},
                {
                    {{"串行时钟", "SCK"}, "sckBus", 1},
                    {{"WS总线", "WS"}, "wsBus", 1},
                    {{"数据总线", "SD"}, "sdBus", 1},
                },
                [](const void* record, int language, CString* why) {
                    *why = IisLengthProblem(*static_cast<const CIisSettings*>(record), language);
                    // An empty reason means the lengths are accepted. Decode asks the same
                    // function, so the dialog and the decoder agree: 24 valid bits in 16 sampling
                    // bits are refused for I2S and right-justified, but pass for left-justified.
                    return why->IsEmpty() ? TRUE : FALSE;
                },
                nullptr,
                {
                    {kSck, {"请选择串行时钟总线", "Please choose the serial clk bus"}},
                    {kWs, {"请选择声道选择总线", "Please choose the sound channel choice bus"}},
                    {kSd, {"请输入数据信号总线", "Please input the data signal bus"}},
                    {kName, {"请输入虚拟总线的名称", "Please input the name of virtual bus"}},
                    {kLocation, {"请选择虚拟总线的显示位置", "Please choose the position of virtual bus to display"}},
                    {kHex, {"请选择分析后数据显示类型", "Please choose the data display type after analysis"}},
                    {kDecimal, {"请选择分析后数据显示类型", "Please choose the data display type after analysis"}},
                    {kAscii, {"请选择分析后数据显示类型", "Please choose the data display type after analysis"}},
                    {kFormat, {"请选择I2S协议的数据格式", "Please choose the data type of IIS protocol"}},
                    {kSampleLen,
                     {"请选择声道切换时钟周期内的采样位数",
                      "Please choose the sample bit in the period of the switch of sound channel"}},
                    {kValidLen, {"请选择数据有效位数", "Please choose the valid data bit number"}},
                },
            })
            .NewerLoadAsCurrent();
    return declared;
}

CIisPlug::CIisPlug() : CKitPlug(kIisDescriptor) { ApplySettings(); }

// Adds the trigger page's templates to the resources the kit registers, since CIisTriggerDlg
// belongs to this plug-in.
void CIisPlug::RegisterResources(HINSTANCE module)
{
    CKitPlug::RegisterResources(module);
    CIisTriggerDlg::RegisterTemplates(module);
}

BOOL CIisPlug::GetRows(PlugRowList* rows)
{
    // With two words and the idle tail the row holds exactly three items, which is just enough;
    // one word and its tail are not.
    if (!EnoughForRows("IIS", "words", m_decoder.words.Size(), kLeastItems)) return FALSE;
    return CKitPlug::GetRows(rows);
}

// The order has to match CIisDecoder::OutputTimeline: 0 is all words, 1 the WS-high words, 2 the
// WS-low words. The entries point into m_decoder, so they hold good no longer than the plug-in
// object and show whatever its last decode left there.
std::vector<KitOutput> CIisPlug::Outputs() const
{
    const CIisSettings& s = m_settings;
    return {{true, s.i2sPosition, s.i2sName, 0, &m_decoder.words},
            {true, s.highPosition, s.highName, static_cast<COLORREF>(s.highColour), &m_decoder.highWords},
            {true, s.lowPosition, s.lowName, static_cast<COLORREF>(s.lowColour), &m_decoder.lowWords}};
}

// Maps the two word types to the colour setting of their WS level. "highColour" and "lowColour"
// are the field names given in Declared, so renaming a field there means renaming it here too.
// This is a member of the decoder, but it sits beside the settings form whose names it uses.
const std::vector<ItemStyle>& CIisDecoder::ItemStyles()
{
    // Values as wide as they are ("0x%X"), in the colour of their WS level.
    static const std::vector<ItemStyle> styles{{kIisHighWord, ItemShape::Value, {}, nullptr, 0, "highColour"},
                                               {kIisLowWord, ItemShape::Value, {}, nullptr, 0, "lowColour"}};
    return styles;
}

// Writes one line a word from the row of all words, which already holds both WS levels in time
// order; the high and low rows would only repeat them. The heading is followed by a line with the
// result name.
CString CIisPlug::CsvText() const
{
    // Taken for its format, so the file shows values in the display format chosen for the rows.
    const ItemTable table = Items();
    CString text = "Time,Data\r\n" + m_settings.i2sName + "\r\n";
    for (const ResultItem& item : m_decoder.words) {
        // Idle items carry the full-scale filler as their value, which would otherwise be written
        // as if it were data.
        if (item.type == kIdleItemType) continue;
        CString time;
        // The start is the WS change that opens the word, not its first data bit. The cast makes
        // the division fractional: sample 5000 at a rate of 1000000 gives 0.005.
        FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
        text += time + "," + FormatItemValueAs(item.value, 0, table.format).Trim() + "\r\n";
    }
    return text;
}

CString CIisPlug::ExportPath(const CString& path) { return WithCsvExtension(path); }

// Loads copies of the decoder's three readers, so LoadBus is not called on the decoder's own ones,
// then has the program text built from them. On failure the reason is handed to RefuseTrigger.
BOOL CIisPlug::BuildTriggerProgram(CString* text)
{
    // The buses the settings name, in the capture of the last analysis.
    CBusReader sck = m_decoder.sck, ws = m_decoder.ws, sd = m_decoder.sd;
    // The result of LoadBus is not tested here, because BuildIisTriggerProgram refuses a bus that
    // is not loaded and supplies the reason.
    for (CBusReader* bus : {&sck, &ws, &sd})
        bus->LoadBus(Context());
    CString why;
    if (BuildIisTriggerProgram(m_settings, {&sck, &ws, &sd}, m_language, text, &why)) return TRUE;
    RefuseTrigger("iis", why);  // the program shows it and keeps the page open
    return FALSE;
}

VYN_PLUG_ENTRY(CIisPlug)
