/*
 * Declares the plug-in's settings and joins settings, decoder and trigger builder to the plug-in
 * kit. Declared() ties the dialog's rows to the stored fields they edit, and those same fields
 * steer the decoder and the trigger text. Outputs() reverses the kit's two rows for display and
 * switches off empty ones, while the CSV goes back to the kit's own list, so its column order does
 * not follow the display. A trigger request reloads copies of the decoder's buses from the current
 * context, turns the timeout text into nanoseconds and ends in either a program text or a refusal.
 */
#include "ClocklinePlug.h"

#include <climits>

#include "framework/DataBusEntries.h"
#include "platform/ui/Services.h"

using namespace clockline_ids;

namespace {

const PlugDescriptor kClocklineDescriptor{
    "CLK",
    "3.00",
    {"通用CLK总线分析", "Generic CLK Bus Analyzer "},
    {"对具有CLK信号的总线按照字传输模式进行分析，类似于SPI、SSI等协议",
     "Analyze buses with clk signal,same as SPI、SSI and so on."},
    {0, 1},  // a row without a pixel column shows nothing
};

// Upper bound of both row position fields: one more than the largest bus index a field accepts.
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
// Indexes into CKitPlug::Outputs(). They must keep the order of the two OutputRow entries in
// Declared() and the meaning of `output` in CClocklineDecoder::OutputTimeline.
constexpr int kData1Output = 0, kData2Output = 1;  // in the form

}  // namespace

// Built once, on the first call; later calls return the same object, so references to its fields
// and form stay valid. The quoted field names are keys as well: the setup form below finds its
// buses by them ("clockBus", "csMode") and ItemStyles() names "dataWidth", so a rename has to
// reach every use.
const DeclaredSettings& CClocklineSettings::Declared()
{
    using S = CClocklineSettings;
    // Four titles for five controls: bus, name, position and colour have one, the check box that
    // turns the row on has none.
    const std::vector<LanguageText> outputTitles{
        {"Data总线", "DataBus"}, {"名   称", "Name"}, {"显示位置", "Location"}, {"数据颜色", "DataColor"}};
    // Rows stand in dialog order, but the number in Stored follows the member order of
    // CClocklineSettings: 0 is clockBus, 3 is csBus, 26 is ignoreBits. Fields of later format
    // versions take the following numbers, 23 to 25 with Since(2) and 26 with Since(3), so a new
    // field belongs after 26 with a Since of its own; renumbering would break the match with
    // records already saved. The names in a ChoiceField stand in the order of the enum, because
    // the setting holds the index: "none" is 2, kCsNone.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "clockline", kClocklineSettingsVersion, 1,
            {
                GroupRow({"总线设置", "Bus Property"}),
                Edits(BusRow({"CLK 总线", "CLK Bus"}, kClock, nullptr),
                      {Stored(0, BusField("clockBus", &S::clockBus))}),
                Edits(BusRow({"CS  总线", "CS  Bus"}, kCs, nullptr), {Stored(3, BusField("csBus", &S::csBus))}),
                Edits(NumberRow({"数据宽度", "DataLenth"}, kWidth, nullptr, 4, 32),
                      {Stored(9, IntField("dataWidth", &S::dataWidth, 1, kClocklineMaxWidth))}),
                Edits(TextRow({"CLK超时", "CLKRanger"}, kTimeout, nullptr),
                      {Stored(8, TextField("clkTimeout", &S::clkTimeout))}),
                Edits(ChoiceRow({"CS 模式", "CS Mod"}, kCsMode, nullptr,
                                {{"低电平", "Low"}, {"高电平", "Hgih"}, {"无CS", "NoCS"}, {"边沿", "Edge"}},
                                {{kCsNone, {kCs, kClearOnCs}}, {kCsEdge, {kClearOnCs}}}),
                      {Stored(11, ChoiceField("csMode", &S::csMode, {"low", "high", "none", "edge"}))}),
                Edits(ChoiceRow({"数据模式", "DataMod"}, kDataMode, nullptr, {SameText("MSB"), SameText("LSB")}),
                      {Stored(10, ChoiceField("dataMode", &S::dataMode, {"msb", "lsb"}))}),
                Edits(ChoiceRow({"采 样 点", "sampling"}, kSamplePoint, nullptr,
                                {{"上升沿", "Go to High"},
                                 {"下降沿", "Go To Low"},
                                 {"高电平", " At High"},
                                 {"低电平", "At Low"},
                                 {"边沿", "Both"}}),
                      {Stored(12, ChoiceField("samplePoint", &S::samplePoint,
                                              {"rising", "falling", "high", "low", "both"}))}),
                Edits(ChoiceRow({"空闲电平", "FreeMod"}, kIdleLevel, nullptr, {{"低电平", "Low"}, {"高电平", "High"}}),
                      {Stored(13, ChoiceField("idleLevel", &S::idleLevel, {"low", "high"}))}),
                Edits(CheckRow({"CS无效时清空数据", "Analyzer By CS signal"}, kClearOnCs, nullptr),
                      {Stored(16, BoolField("clearOnCsInactive", &S::clearOnCsInactive))}),
                Edits(CheckRow({"过滤无用数据", "Filter Useless Data"}, kFilter, nullptr),
                      {Stored(17, BoolField("filterUseless", &S::filterUseless))}),
                Edits(NumberRow({"数据延迟Bit", "Delay Bits after Start"}, kDelayBits, nullptr, 0, 4),
                      {Stored(23, IntField("delayBits", &S::delayBits, 0, kClocklineMaxSkipBits).Since(2))}),
                Edits(NumberRow({"数据忽略Bit", "Ignore Bit"}, kIgnoreBits, nullptr, 0, 4),
                      {Stored(26, IntField("ignoreBits", &S::ignoreBits, 0, kClocklineMaxSkipBits).Since(3))}),
                GroupRow({"虚拟总线设置", "Result Setup"}),
                Edits(
                    WithDataBusEntries(WithColumnTitles(
                        OutputRow(SameText("DATA1"), {kUse1, kBus1, kName1, kPosition1, kColour1}, {}), outputTitles)),
                    {Stored(14, BoolField("useData1", &S::useData1)), Stored(1, BusField("data1Bus", &S::data1Bus)),
                     Stored(7, TextField("data1Name", &S::data1Name)),
                     Stored(6, IntField("data1Position", &S::data1Position, 0, kMaxRowPosition)),
                     Stored(19, ColourField("data1Colour", &S::data1Colour))}),
                Edits(
                    WithDataBusEntries(WithColumnTitles(
                        OutputRow(SameText("DATA2"), {kUse2, kBus2, kName2, kPosition2, kColour2}, {}), outputTitles)),
                    {Stored(15, BoolField("useData2", &S::useData2)), Stored(2, BusField("data2Bus", &S::data2Bus)),
                     Stored(5, TextField("data2Name", &S::data2Name)),
                     Stored(4, IntField("data2Position", &S::data2Position, 0, kMaxRowPosition)),
                     Stored(20, ColourField("data2Colour", &S::data2Colour))}),
                Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                      {Stored(18, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                GroupRow({"保存为分析后数据", "Save To File"}),
                Edits(CsvRow({"保存为CSV文件", "Save as CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(21, BoolField("saveCsv", &S::saveCsv)), Stored(22, TextField("csvPath", &S::csvPath))}),
            },
            // The trigger page's.
            {
                Stored(24, IntField("triggerData", &S::triggerData, INT_MIN, INT_MAX).Since(2)),
                Stored(25, ChoiceField("triggerLine", &S::triggerLine, {"miso", "mosi"}).Since(2)),
            },
            SetupForm{
                {"分析设置", "ClocklineSetup"},
                {},
                {
                    {{"时钟", "CLK"}, "clockBus", 1},
                    {{"片选", "CS"}, "csBus", 1, "csMode", false, kCsNone},
                    {SameText("DATA1"), "data1Bus", 1, "useData1"},
                    {SameText("DATA2"), "data2Bus", 1, "useData2"},
                },
                nullptr,
                nullptr,
                {
                    {kTimeout,
                     {"请输入CLK时钟超时的最大时间宽度或者最小始终频率\r\n输入最大超时时间如“2s、2.3ms、200us、60ns”，"
                      "大于该时间宽度则认定为超时；\r\n输入最小时钟频率如“500Hz、35.8KHz、0."
                      "2GHz”小于该频率则认定为超时。",
                      ""}},
                    {kCsMode,
                     {"请选择CS模式:"
                      "\r\n低电平表示CS低电平时被选中；\r\n高电平表示CS为高电平时被选中；\r\n无CS表示没有片选信号。",
                      ""}},
                    {kSamplePoint,
                     {"请选择信号在时钟的什么时候采样.\r\n其中高/低电平代表的是在高/低电平信号的中间采样。", ""}},
                    {kClearOnCs, {"CS信号是否在片选信号失效时清空字节存储区的数据", ""}},
                    {kDelayBits, {"每段数据结开始前不需要分析的Bit位个数。\r\n延迟bit不为0时候不支持触发。", ""}},
                    {kIgnoreBits, {"每个数据结束后不需要分析的Bit位个数。\r\n不为0时候不支持触发。", ""}},
                },
            })
            .NewerLoadAsCurrent()
            .ShortRecordsLoad();
    return declared;
}

CClocklinePlug::CClocklinePlug() : CKitPlug(kClocklineDescriptor) { ApplySettings(); }

// Static, so it hides the kit's function instead of overriding it; the kit's own resources are
// registered only because of the explicit call, and the trigger page's templates come on top.
void CClocklinePlug::RegisterResources(HINSTANCE module)
{
    CKitPlug::RegisterResources(module);
    CClocklineTriggerDlg::RegisterTemplates(module);
}

// Takes the kit's list in form order and returns it as DATA2, DATA1. A row switched off in the
// form stays off even if its timeline holds words; a row switched on goes off when the decode
// found none. The entries are copies, so clearing `used` here does not touch what
// CKitPlug::Outputs() gives to others.
std::vector<KitOutput> CClocklinePlug::Outputs() const
{
    std::vector<KitOutput> inForm = CKitPlug::Outputs();
    std::vector<KitOutput> listed{inForm[kData2Output], inForm[kData1Output]};
    for (KitOutput& output : listed)
        output.used = output.used && !output.timeline->IsEmpty();
    return listed;
}

// One style, because the decoder has a single item type. The word is drawn as a value, and its
// size is named by the settings key "dataWidth" and not by a number, so the table can be static
// while the width changes.
const std::vector<ItemStyle>& CClocklineDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{{kClocklineWordItem, ItemShape::Value, {}, "dataWidth"}};
    return styles;
}

// Asks the kit for its list directly: this class's Outputs() would put DATA2 first and mark an
// enabled row without words as unused.
CString CClocklinePlug::CsvText() const
{
    // DATA1's column first, whatever order the rows are listed in.
    std::vector<KitOutput> columns = CKitPlug::Outputs();
    return MergedCsvText(columns, Items(), Context().sampleRate, CsvHeaderEnd::kCommaAfterEachName);
}

// Gives TRUE with the program in `text`, or FALSE after reporting the reason in `why`, which
// either the timeout check or the program builder fills in. All four buses are loaded whatever the
// settings use; the builder then looks only at the clock, the chosen data line and, unless the
// mode is "none", the chip select.
BOOL CClocklinePlug::BuildTriggerProgram(CString* text)
{
    // The buses the settings name, in the capture of the last analysis.
    CBusReader clock = m_decoder.clock, chipSelect = m_decoder.chipSelect;
    CBusReader data1 = m_decoder.data1, data2 = m_decoder.data2;
    for (CBusReader* bus : {&clock, &chipSelect, &data1, &data2})
        bus->LoadBus(Context());
    // The capture's length in ns, unknown (-1) without a rate or beyond a 64-bit count.
    const double rate = Context().sampleRate;
    // Samples to nanoseconds: 1,000,000 samples at 100 MHz give 1e6 * 1e9 / 1e8 = 10,000,000 ns.
    // The test on the rate also keeps the division from a zero divisor.
    const double ns = rate > 0 ? static_cast<double>(Context().end) * 1e9 / rate : -1;
    // 9.2e18 lies just under the largest LONGLONG (about 9.223e18); converting a larger double
    // would be undefined.
    const LONGLONG captureNs = ns >= 0 && ns < 9.2e18 ? static_cast<LONGLONG>(ns) : -1;
    LONGLONG timeoutNs = 0;
    CString why;
    // The capture length is the fallback for a text that can't be read, so this fails only when
    // the text is unreadable and the length is unknown too.
    if (!ClocklineTimeoutNs(m_settings.clkTimeout, captureNs, &timeoutNs)) {
        why.Format(
            IsChinese() ? "CLK超时“%s”不是时间或频率。" : "The CLK timeout \"%s\" is neither a time nor a frequency.",
            m_settings.clkTimeout.GetString());
    } else if (BuildClocklineTriggerProgram(m_settings, {&clock, &chipSelect, &data1, &data2}, timeoutNs, m_language,
                                            text, &why)) {
        return TRUE;
    }
    RefuseTrigger("clockline", why);  // the program shows it and keeps the page open
    return FALSE;
}

VYN_PLUG_ENTRY(CClocklinePlug)
