/*
 * Connects the Manchester decoder to the plug-in kit: one table declares the stored settings and
 * the dialog that edits them, and the plug-in class turns decoder results into rows and CSV text.
 * Settings arrive from a stored record or from the dialog, and both ways pass the same text check.
 * ApplySettings then hands them to the decoder and rebuilds the item styles, so it has to run
 * again after a change before the styles or a new analysis reflect it. GetRows and CsvText only
 * read what the decoder already holds.
 */
#include "ManchesterPlug.h"

#include "CheckResultItem.h"
#include "LineCodeRows.h"
#include "LineCodeTexts.h"
#include "platform/core/CArchive.h"

using namespace manchester_ids;

namespace {

// The first string is the id that GetId returns, separate from the name users see. Text pairs here
// and below hold Chinese first, English second.
const PlugDescriptor kManchesterDescriptor{
    "Manchester",
    "5.60",
    {"双相曼彻斯特编码分析", "Manchester Coding Analysis"},
    {"双相曼彻斯特编码分析插件。信号的空闲状态可为高/低电平，可选的开始位；支持奇偶校验，字节帧长度可变。",
     "Manchester code plug_in.The idlestate of the signal can be low or high,and the start bit is optional;also "
     "parity check is supported,and the length of the data is changable."},
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
// Limit for both counts in the stored record, 65536; the dialog rows carry their own numbers, 0
// and 8.
constexpr int kMaxCountBits = 1 << 16;  // ignored and gap bits
// With a start bit and no parity, one word gives two items and no rows; two words give four and
// are shown.
constexpr size_t kFewestItems = 4;      // a row needs at least this many items to be shown
const char* const kBitRowName = "Manchester";

// Shared by the dialog's OK and by Serialize, so a text refused in one is refused in the other.
// The record comes untyped because the form holds this as a callback; the cast is unchecked, so it
// must point to a CManchesterSettings. On refusal the reason goes to why.
BOOL CheckTexts(const void* record, int language, CString* why)
{
    const auto& s = *static_cast<const CManchesterSettings*>(record);
    // Word lengths run from 1 to 32. An error range of 0 passes, 1 or a negative one does not. The
    // period may be an hour at most: with the unit us, 3.6e9 passes and 4e9 is refused.
    return CheckLineCodeTexts(ManchesterBitPeriod(s), s.errorRange, s.wordLength, language, why);
}

}  // namespace

namespace {

// The first bit is asked for only when no start bit marks a word's beginning.
SetupRow StartBitRow()
{
    // The position of a choice is the value stored in startBit, so this order has to match
    // ManchesterStartBit and the names given to its ChoiceField. "None" is third, index 2, which
    // is kManchesterNoStart.
    SetupRow row =
        ChoiceRow({"开始位", "Start Bit"}, kStartBit, nullptr,
                  {SameText("0"), SameText("1"), SameText("None"), {"0(忽略)", "0(Ignore)"}, {"1(忽略)", "1(Ignore)"}});
    // Lists the label as well as the combo box, since each is a control of its own and the label
    // would otherwise stay visible alone.
    row.showsOnly = {{kManchesterNoStart, {kFirstBitLabel, kFirstBit}}};
    return row;
}

SetupRow FirstBitRow()
{
    SetupRow row =
        ChoiceRow({"第一位", "First Bit"}, kFirstBit, nullptr, {SameText("0"), SameText("1"), SameText("Opt_Method")});
    // Gives the label an id of its own, which StartBitRow needs to show and hide it together with
    // the field.
    row.labelId = kFirstBitLabel;
    return row;
}

}  // namespace

// Fields() and Form() both come from this table. The number in Stored is the field's place in the
// record and is independent of the dialog order: bitPeriod is the first row edited but has number
// 11. Rows can move freely, but changing a number changes the layout of existing documents. The
// numbers run from 0 to 27, each used once.
const DeclaredSettings& CManchesterSettings::Declared()
{
    using S = CManchesterSettings;
    // Built on the first call and kept until the program ends, so references to it stay valid.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "Manchester", kManchesterSettingsVersion, kManchesterSettingsVersion,
            {
                GroupRow({"总线设置", "Bus Setup"}),
                Edits(TextRow({"比特时钟", "Byte Clock"}, kBitPeriod, nullptr),
                      {Stored(11, TextField("bitPeriod", &S::bitPeriod))}),
                Edits(Beside(ChoiceRow({"时间单位", "Unit"}, kUnit, nullptr,
                                       {SameText("ns"), SameText("us"), SameText("ms"), SameText("s")})),
                      {Stored(18, ChoiceField("unit", &S::unit, {"ns", "us", "ms", "s"}))}),
                Edits(TextRow({"帧长", "Frame Length"}, kWordLength, nullptr,
                              {SameText("8"), SameText("16"), SameText("32")}),
                      {Stored(12, TextField("wordLength", &S::wordLength))}),
                Edits(Beside(ChoiceRow({"空闲状态", "Free State"}, kIdle, nullptr,
                                       {{"低电平", "Low"}, {"高电平", "High"}})),
                      {Stored(8, ChoiceField("idleLevel", &S::idleLevel, {"low", "high"}))}),
                Edits(ChoiceRow({"校验", "Verify"}, kParity, nullptr,
                                {{"奇校验", "Odd"}, {"偶校验", "Even"}, {"无", "None"}}),
                      {Stored(14, ChoiceField("parity", &S::parity, {"odd", "even", "none"}))}),
                Edits(Beside(TextRow(
                          {"误差范围", "Error Range"}, kErrorRange, nullptr,
                          {SameText("0.1"), SameText("0.2"), SameText("0.3"), SameText("0.4"), SameText("0.5")})),
                      {Stored(13, TextField("errorRange", &S::errorRange))}),
                Edits(StartBitRow(),
                      {Stored(9, ChoiceField("startBit", &S::startBit, {"0", "1", "none", "0-ignored", "1-ignored"}))}),
                Edits(Beside(FirstBitRow()), {Stored(10, ChoiceField("firstBit", &S::firstBit, {"0", "1", "best"}))}),
                Edits(RadioRow({"Manchester数据表示：", "Manchester Data Repr"}, {kGe, kIeee}, nullptr,
                               {SameText("G.E"), SameText("IEEE")}),
                      {Stored(21, ChoiceField("convention", &S::convention, {"ge", "ieee"}))}),
                Edits(CheckRow({"差分", "Difference"}, kDifferential, nullptr),
                      {Stored(15, BoolField("differential", &S::differential))}),
                Edits(Beside(CheckRow({"过滤无用数据", "Filter Not Used Data"}, kFilter, nullptr)),
                      {Stored(16, BoolField("filter", &S::filter))}),
                Edits(RadioRow({"数据传输模式", "Data Transmission Mode"}, {kLsb, kMsb}, nullptr,
                               {SameText("LSB"), SameText("MSB")}),
                      {Stored(17, ChoiceField("bitOrder", &S::bitOrder, {"lsb", "msb"}))}),
                Edits(CheckRow({"忽略起始位设置:", "Ignore Start Bit Setup:"}, kIgnoreFlag, nullptr, {kIgnoreCount}),
                      {Stored(23, BoolField("ignoreFlag", &S::ignoreFlag))}),
                Edits(Beside(NumberRow({"忽略的位数", "Ignored bits"}, kIgnoreCount, nullptr, 0, 8)),
                      {Stored(22, IntField("ignoreCount", &S::ignoreCount, 0, kMaxCountBits))}),
                Edits(CheckRow({"同步头", "Synchronous Head"}, kSyncHeader, nullptr),
                      {Stored(24, BoolField("syncHeader", &S::syncHeader))}),
                Edits(CheckRow({"数据间隔位数设置:", "Data Gap Bit Setup:"}, kGapFlag, nullptr, {kGapCount}),
                      {Stored(26, BoolField("gapFlag", &S::gapFlag))}),
                Edits(Beside(NumberRow({"间隔位数", "Gap bits"}, kGapCount, nullptr, 0, 8)),
                      {Stored(25, IntField("gapCount", &S::gapCount, 0, kMaxCountBits))}),
                Edits(CsvRow({"保存为CSV文件", "Save to CSV"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(19, BoolField("saveCsv", &S::saveCsv)), Stored(20, TextField("csvPath", &S::csvPath))}),
                Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr, {"显示格式", "Display"},
                                       {{"十六进制", "Hex Base"}, {"十进制", "Decimal Base"}, {"字符", "ASCII Char"}}),
                      {Stored(4, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                GroupRow({"虚拟总线设置", "Virtual Bus Setup"}),
                Edits(WithPositionEntries(WithColumnTitles(OutputRow({0, kBus, kName, kPosition, kDataColour}, {}),
                                                           {{"信号名称", "Signal Name"},
                                                            {"名称", "Name"},
                                                            {"显示位置", "Display Position"},
                                                            {"数据位", "Data Bit"}}),
                                          {"在数据总线上面", "Before DATA Bus"}, {"在数据总线下面", "After DATA Bus"}),
                      {NoSetting(), Stored(1, BusField("bus", &S::bus)), Stored(3, TextField("rowName", &S::rowName)),
                       Stored(2, IntField("position", &S::position, 0, kMaxRowPosition)),
                       Stored(6, ColourField("dataColour", &S::dataColour))}),
                GroupRow({"颜色设置", "Color Setup"}),
                Edits(
                    ColoursRow({{"开始位", "Start Bit"}, {"校验位", "Parity Bit"}}, {kStartColour, kParityColour}, {}),
                    {Stored(5, ColourField("startColour", &S::startColour)),
                     Stored(7, ColourField("parityColour", &S::parityColour))}),
            },
            // The capture's rate, recorded on OK, and the sync header's colour, which no dialog edits.
            {Stored(0, FloatField("sampleRate", &S::sampleRate, 0, kMaxSampleRate)),
             Stored(27, ColourField("syncColour", &S::syncColour))},
            SetupForm{
                {"Manchester设置", "Manchester Setup"},
                {},
                {{{"信号", "Signal"}, "bus", 1}},
                CheckTexts,
                nullptr,
                {
                    {kBus, {"请选择信号名称", "please select bus name"}},
                    {kIdle, {"请选择空闲状态电平", "please select idle state"}},
                    {kStartBit, {"请选择开始位状态", "please select start type"}},
                    {kBitPeriod, {"请输入时钟周期", "please input clock cycle"}},
                    {kErrorRange, {"请选择误差范围", "please select error range"}},
                    {kFirstBit, {"请选择第一位信号", "plese select first bit type"}},
                    {kWordLength, {"请选择数据位长度", "please select data length"}},
                    {kParity, {"请选择校验类型", "please select parity mode"}},
                    {kName, {"请输入虚拟信号名称", "please input virtual bus name"}},
                    {kPosition, {"请选择虚拟信号输出位置", "please select virtual bus out place"}},
                    {kGe, SameText("提示：规定0是由低-高的电平跳变表示，1是高-低的电平跳变！(标准模式！)")},
                    {kIeee, SameText("提示：规定0是由高-低的电平跳变表示，1是低-高的电平跳变！(与标准模式相反！)")},
                },
            })
            .ShortRecordsLoad();
    return declared;
}

BOOL CManchesterSettings::Serialize(CArchive& ar)
{
    // Works on a copy so that a refused record changes nothing: one with bus 2 and word length
    // "33" fails the check below, and bus keeps its earlier value.
    CManchesterSettings loaded = *this;
    if (!SerializeFields(ar, loaded)) return FALSE;
    if (ar.IsLoading()) {
        CString why;
        // Field ranges are already checked by now; this catches texts that are stored intact but
        // give no usable timing, such as a period of "x". The reason goes to the trace only, hence
        // the fixed language.
        if (!CheckTexts(&loaded, kPlugLanguageEnglish, &why)) {
            VYN_TRACE("Manchester", "settings refused: %s", why.GetString());
            return FALSE;
        }
    }
    *this = loaded;
    return TRUE;
}

// Applies the default settings at once, so the decoder is configured and the styles are filled
// before any dialog or record.
CManchesterPlug::CManchesterPlug() : Base(kManchesterDescriptor) { ApplySettings(); }

BOOL CManchesterPlug::ApplySettings()
{
    m_decoder.ApplySettings(m_settings);
    const int wordBits = LineCodeInteger(m_settings.wordLength);
    // Each colour is named by its ColourField name in Declared(), so a rename there must be
    // repeated here. Only the word item's width follows the settings: wordLength "16" gives 16,
    // the others stay 1. A parity item holds the result of the check, not the bit received: 0xF0
    // with even parity has parity bit 0, yet a correct word gives the value 1.
    m_styles = {
        {kManchesterStartItem, ItemShape::Text, SameText("Start"), nullptr, 1, "startColour"},
        {kManchesterWordItem, ItemShape::Value, {}, nullptr, wordBits, "dataColour"},
        {kManchesterParityItem, ItemShape::Enum, {}, nullptr, 1, "parityColour", &CheckResultNames()},
        {kManchesterSyncItem, ItemShape::Text, {"同步头", "Sync"}, nullptr, 1, "syncColour"},
        {kManchesterBitItem, ItemShape::Bit, {}, nullptr, 1, "dataColour"},
    };
    return TRUE;
}

BOOL CManchesterPlug::ShowSetup(const PlugCaptureInfo* info)
{
    // Cancel leaves here, before the rate is touched. After OK, a missing capture or a rate of 0
    // keeps the rate recorded earlier.
    if (!Base::ShowSetup(info)) return FALSE;
    // The record keeps the rate of the capture the settings were made for.
    if (info != nullptr && info->SampleRate > 0) m_settings.sampleRate = info->SampleRate;
    return TRUE;
}

std::vector<KitOutput> CManchesterPlug::Outputs() const
{
    // Adds the bit cells as a second row under a fixed name, while the first row takes its name
    // from the settings. The pointer refers to the decoder's own items, so the list must not
    // outlive the plug-in.
    return WithBitRow(Base::Outputs(), kBitRowName, &m_decoder.SelectedBits());
}

// ApplySettings reassigns this vector, so don't hold on to its elements across that call.
const std::vector<ItemStyle>& CManchesterPlug::ItemStyles() const { return m_styles; }

// Both timelines must reach the minimum. Otherwise it returns FALSE before the base class fills
// anything, and the caller's row list stays as it was passed in.
BOOL CManchesterPlug::GetRows(PlugRowList* rows)
{
    // Rows with fewer items than a frame and its fillers show nothing worth a row.
    if (!EnoughForRows("Manchester", "items", m_decoder.decoded.Size(), kFewestItems) ||
        !EnoughForRows("Manchester", "bit cells", m_decoder.BitItemCount(0), kFewestItems))
        return FALSE;
    return Base::GetRows(rows);
}

CString CManchesterPlug::CsvText() const
{
    // Only word items become lines; start, parity and sync items are left out. Times use the rate
    // of the analysis context, not the one in the record directly. At 1 MHz in ASCII format, a
    // word 0x41 can read "100us,'A'".
    return WordLinesCsv(m_decoder.decoded, kManchesterWordItem, LineCodeInteger(m_settings.wordLength),
                        m_settings.displayFormat, Context().sampleRate);
}

VYN_PLUG_ENTRY(CManchesterPlug)
