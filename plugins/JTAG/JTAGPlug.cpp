/*
 * Declares what the plug-in shows and stores, and turns decoded words into CSV text. One table
 * ties the dialog rows to the members of CJTAGSettings they edit and to the numbers those members
 * are stored under. The decoder fills its timelines; Outputs hands the state timeline to the kit
 * for drawing, and CsvText reads the two word timelines for the export. The state names serve both
 * the dialog's choice of a first state and the drawn state row, so both depend on the order of
 * TapState.
 */
#include "JTAGPlug.h"

#include "CsvPath.h"

using namespace jtag_ids;

namespace {

// Text pairs here and in the settings table hold the Chinese text first and the English second.
const PlugDescriptor kJTAGDescriptor{
    "JTAG",
    "2.5",
    {"JTAG", "JTAG"},
    {"对逻辑分析仪采集回来的数据按照JTAG协议进行解码。",
     "This Plug_in can decode acquired data based on the standard JTAG specification."},
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus
// Read as a COLORREF, whose low byte is red, this is pure red.
constexpr int kStateColour = 0x0000FF;
const char* const kDefaultCsvPath = "E:\\JTAG.csv";

// Indexed by TapState, so the order must match the enum: entry 5 is Shift_DR because kTapShiftDr
// is 5. A state added to the enum without a name here would leave a null pointer at the end, which
// the compiler accepts.
const char* const kStateNames[kTapStateCount] = {
    "None",     "Reset",    "Idle",     "Select_DR_Scan", "Capture_DR",     "Shift_DR",
    "Exit1_DR", "Pause_DR", "Exit2_DR", "Update_DR",      "Select_IR_Scan", "Capture_IR",
    "Shift_IR", "Exit1_IR", "Pause_IR", "Exit2_IR",       "Update_IR",
};

// "None" is kept as the first choice, so a choice's index equals its TapState and fits
// initialState's range from kTapNone on.
std::vector<LanguageText> StateChoices()
{
    std::vector<LanguageText> choices;
    for (const char* name : kStateNames)
        choices.push_back(SameText(name));
    return choices;
}

// Starts at kTapReset because kTapNone is a setting and not a state to draw. The list is static
// since the item style keeps its address.
const std::vector<EnumEntry>& StateNames()
{
    static const std::vector<EnumEntry> names = [] {
        std::vector<EnumEntry> made;
        for (int state = kTapReset; state < kTapStateCount; ++state)
            made.push_back({state, kStateNames[state]});
        return made;
    }();
    return names;
}

// The row of the bits shifted out on TDO or in on TDI: its bus, name, place and colour.
SetupRow ShiftRow(LanguageText bus, std::vector<UINT> ids, LanguageText before, LanguageText after)
{
    // The ids stand in the same order as the caller's list of fields: the leading 0 pairs with
    // NoSetting, then come bus, name, position and colour.
    return WithPositionEntries(WithColumnTitles(OutputRow(std::move(ids), {}),
                                                {bus, {"名称", "Name"}, {"显示位置", "Location"}, {"颜色", "Color"}}),
                               before, after);
}

}  // namespace

const DeclaredSettings& CJTAGSettings::Declared()
{
    using S = CJTAGSettings;
    // The Stored numbers run from 0 to 19 without a gap and do not follow the dialog's order:
    // TRST, the third bus row, has number 4. Moving a row must therefore leave its number alone,
    // or existing documents would be read differently. The quoted field names are also keys, used
    // by the bus list below and by ItemStyles, so a renamed field must be renamed there too.
    // trstChoice reaches one past the highest bus index because 0 means none: bus 3 is held as 4.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "jtag", kJTAGSettingsVersion, 1,
            {
                GroupRow({"总线设置", "Bus Property"}),
                Edits(BusRow(SameText("TCK"), kTck, nullptr), {Stored(0, BusField("tckBus", &S::tckBus))}),
                Edits(BusRow(SameText("TMS"), kTms, nullptr), {Stored(1, BusField("tmsBus", &S::tmsBus))}),
                Edits(OptionalBusRow(SameText("TRST"), kTrst, nullptr, SameText("None")),
                      {Stored(4, IntField("trstChoice", &S::trstChoice, 0, kMaxFieldBusIndex + 1))}),
                Edits(ChoiceRow({"TAP初始状态", "Fist TAP State"}, kInitialState, nullptr, StateChoices()),
                      {Stored(15, IntField("initialState", &S::initialState, kTapNone, kTapStateCount - 1))}),
                Edits(ClampedNumberRow({"数据长度", "DataLength"}, kDataLength, nullptr,
                                       {SameText("4"), SameText("8"), SameText("16"), SameText("32")}),
                      {Stored(16, IntField("dataLength", &S::dataLength, 1, kJTAGMaxDataLength))}),
                Edits(CheckRow({"顶端对齐", "Top Align"}, kTopAlign, nullptr),
                      {Stored(17, BoolField("topAlign", &S::topAlign))}),
                GroupRow({"TAP控制器输出", "TAP Controler Output"}),
                Edits(ShiftRow(SameText("TDO"), {0, kTdo, kTdoName, kTdoPosition, kTdoColour},
                               {"在TDO总线上面", "Before TDO Bus"}, {"在TDO总线下面", "After TDO Bus"}),
                      {NoSetting(), Stored(2, BusField("tdoBus", &S::tdoBus)),
                       Stored(6, TextField("tdoName", &S::tdoName)),
                       Stored(5, IntField("tdoPosition", &S::tdoPosition, 0, kMaxRowPosition)),
                       Stored(12, ColourField("tdoColour", &S::tdoColour))}),
                GroupRow({"TAP控制器输入", "TAP Controler Input"}),
                Edits(ShiftRow(SameText("TDI"), {0, kTdi, kTdiName, kTdiPosition, kTdiColour},
                               {"在TDI总线上面", "Before TDI Bus"}, {"在TDI总线下面", "After TDI Bus"}),
                      {NoSetting(), Stored(3, BusField("tdiBus", &S::tdiBus)),
                       Stored(8, TextField("tdiName", &S::tdiName)),
                       Stored(7, IntField("tdiPosition", &S::tdiPosition, 0, kMaxRowPosition)),
                       Stored(13, ColourField("tdiColour", &S::tdiColour))}),
                GroupRow({"虚拟总线设置", "Result Setup"}),
                Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                      {Stored(11, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                Edits(CsvRow({"保存", "Save"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(9, BoolField("saveCsv", &S::saveCsv)), Stored(10, TextField("csvPath", &S::csvPath))}),
            },
            {
                Stored(14, ColourField("stateColour", &S::stateColour)),
                // Version 2 repeats the export pair; when loading, the second one is the one that holds.
                Stored(18, BoolField("saveCsvAgain", &S::saveCsv).Since(2)),
                Stored(19, TextField("csvPathAgain", &S::csvPath).Since(2)),
            },
            SetupForm{
                {"JTAG设置", "JTAG Setup"},
                {},
                {
                    {SameText("TCK"), "tckBus", 1},
                    {SameText("TMS"), "tmsBus", 1},
                    {SameText("TRST"), "trstChoice", 1, nullptr, true},
                    {SameText("TDO"), "tdoBus", 1},
                    {SameText("TDI"), "tdiBus", 1},
                },
            })
            .NewerLoadAsCurrent();
    return declared;
}

CJTAGPlug::CJTAGPlug() : CKitPlug(kJTAGDescriptor) { ApplySettings(); }

// The colour is set after the kit's own handler, so a colour loaded from a document lasts until
// the dialog is next confirmed. A path left empty falls back to the default file in the user's
// documents folder.
void CJTAGPlug::OnSettingsConfirmed()
{
    CKitPlug::OnSettingsConfirmed();
    m_settings.stateColour = kStateColour;
    if (m_settings.csvPath.IsEmpty()) m_settings.csvPath = vyn::DefaultDocumentPath(kDefaultCsvPath);
}

std::vector<KitOutput> CJTAGPlug::Outputs() const
{
    // The state row comes first, above everything; the word rows follow the form.
    std::vector<KitOutput> outputs = CKitPlug::Outputs();
    // The output holds a pointer to the decoder's timeline, not a copy, so it is valid just as
    // long as this plug-in object.
    KitOutput state{true, 0, "State", static_cast<COLORREF>(m_settings.stateColour), &m_decoder.states};
    outputs.insert(outputs.begin(), state);
    return outputs;
}

// Words are drawn as label and value, such as DATA:0xA for a 4-bit word, and states by name.
// "dataLength" and "stateColour" refer to settings by their declared field names.
const std::vector<ItemStyle>& CJTAGDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{
        {kJTAGWordItem, ItemShape::NameValue, SameText("DATA"), "dataLength"},
        {kJTAGStateItem, ItemShape::Names, {}, nullptr, 8, "stateColour", &StateNames()},
    };
    return styles;
}

// The extension check is case-sensitive: "words" becomes "words.csv", while "words.CSV" becomes
// "words.CSV.csv".
CString CJTAGPlug::ExportPath(const CString& path) { return WithCsvExtension(path); }

CString CJTAGPlug::CsvText() const
{
    // The TDI words under the TDI row's name, then the TDO words under the TDO row's name.
    CString text = "Type,Data\r\n";
    // A name fills the Type column on a line of its own, and its words follow with that column
    // empty. A TDI word 0x5A in hex gives the lines "TDI" and ",0x5A". A timeline without words
    // still gets its name line.
    auto words = [&](const CString& name, const ResultTimeline& timeline) {
        text += name + "\r\n";
        for (const ResultItem& item : timeline)
            if (item.type == kJTAGWordItem)
                text += "," + FormatItemValueAs(item.value, 0, m_settings.displayFormat) + "\r\n";
    };
    words(m_settings.tdiName, m_decoder.tdiWords);
    words(m_settings.tdoName, m_decoder.tdoWords);
    return text;
}

VYN_PLUG_ENTRY(CJTAGPlug)
