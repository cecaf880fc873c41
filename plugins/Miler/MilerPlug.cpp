/*
 * Connects the Modified Miller decoder to the plug-in kit: one table declares the settings, their
 * archive fields and their dialog rows, and the plug class turns decoded items into rows and CSV
 * text. The dialog and the loading of a record share one check of the timing texts. The bit time
 * lives in memory as a number plus a unit but is archived as one text, so storing joins the two
 * and loading splits them. ApplySettings must run after a settings change, because the item styles
 * are built from the word length. Both output rows read timelines owned by the decoder.
 */
#include "MilerPlug.h"

#include <cmath>

#include "CheckResultItem.h"
#include "LineCodeRows.h"
#include "LineCodeTexts.h"
#include "platform/core/CArchive.h"

using namespace miler_ids;

namespace {

const PlugDescriptor kMilerDescriptor{
    "Miler",
    "4.20",
    {"变形密勒编码分析", "Modified Miler Coding analysis"},
    {"变形密勒编码分析插件。信号的空闲状态可为高/"
     "低电平，可选的开始位；支持奇偶校验，字节数据帧长度可选择。不兼容旧版本。",
     "The Modified Miler coding analysis plug-in can decode the acquired data base on the standard Modified Miler "
     "coding.It allows user to define the bit time,signal idle state,start bie,parity mode,frame length,and error "
     "tolerance."},
    DrawGuard{},
    PlugTiming::kMeasuresTime,
};

constexpr size_t kFewestItems = 3;  // a row needs at least this many items to be shown
const char* const kBitRowName = "Bit";
const char* const kUnitSuffixes[] = {"ns", "us", "ms", "s"};

// Takes an untyped record because the setup form holds this function as its check; Serialize calls
// it too, so a record the dialog would refuse is not loaded either. The reason for a refusal goes
// to why in the given language.
BOOL CheckTexts(const void* record, int language, CString* why)
{
    // MilerBitTimeUs gives microseconds and the check takes seconds, hence the factor 1e-6.
    const auto& s = *static_cast<const CMilerSettings*>(record);
    return CheckLineCodeTexts(MilerBitTimeUs(s) * 1e-6, s.errorRange, s.dataLength, language, why);
}

// Splits "0.9us" into "0.9" and the unit; a bare text keeps the unit it has.
void SplitBitTime(CMilerSettings& s)
{
    for (int unit = kMilerNs; unit <= kMilerS; ++unit) {
        const CString suffix = kUnitSuffixes[unit];
        // For "1.5ms" the ns and us suffixes do not match, then ms leaves keep = 3 and the text
        // "1.5". A text that is nothing but a suffix has keep = 0 and stays as it is, with the
        // unit unchanged.
        const int keep = s.bitTime.GetLength() - suffix.GetLength();
        // "s" alone would also end "ns", "us" and "ms": those are tried first.
        if (keep > 0 && s.bitTime.Right(suffix.GetLength()) == suffix) {
            s.bitTime = s.bitTime.Left(keep);
            s.unit = unit;
            return;
        }
    }
}

}  // namespace

double MilerBitTimeUs(const CMilerSettings& settings)
{
    // The unit counts steps of a thousand with microseconds at 1, so the power is -3, 0, 3 or 6
    // for ns, us, ms and s: "0.9" with kMilerMs gives 900. Reordering MilerUnit would break this.
    return LineCodeNumber(settings.bitTime) * std::pow(10.0, 3 * settings.unit - 3);
}

const DeclaredSettings& CMilerSettings::Declared()
{
    using S = CMilerSettings;
    // Built once, on the first call. Rows stand in the order of the dialog, while the Stored
    // numbers follow an order of their own, so moving a row must leave its number alone. The place
    // of a choice in its list is the value the record holds, so the lists must keep the order of
    // MilerUnit, MilerParity and MilerStartBit.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "Miler", kMilerSettingsVersion, kMilerSettingsVersion,
            {
                GroupRow({"总线/信号属性", "Bus Property"}),
                Edits(TextRow({"比特时钟", "ClockCycle"}, kBitTime, nullptr),
                      {Stored(11, TextField("bitTime", &S::bitTime))}),
                Edits(ChoiceRow({"时间单位", "Unit"}, kUnit, nullptr,
                                {SameText("ns"), SameText("us"), SameText("ms"), SameText("s")}),
                      // stored after the bit time
                      {Stored(19, ChoiceField("unit", &S::unit, {"ns", "us", "ms", "s"}).Unarchived())}),
                Edits(TextRow({"帧长", "DataLen"}, kDataLength, nullptr,
                              {SameText("7"), SameText("8"), SameText("16"), SameText("32")}),
                      {Stored(12, TextField("dataLength", &S::dataLength))}),
                Edits(ChoiceRow({"空闲状态", "Idle"}, kIdle, nullptr, {{"低电平", "low"}, {"高电平", "high"}}),
                      {Stored(8, ChoiceField("idleLevel", &S::idleLevel, {"low", "high"}))}),
                Edits(
                    ChoiceRow({"校验", "CRC"}, kParity, nullptr, {SameText("Odd"), SameText("Even"), SameText("None")}),
                    {Stored(13, ChoiceField("parity", &S::parity, {"odd", "even", "none"}))}),
                Edits(TextRow({"误差范围", "ErrRange"}, kErrorRange, nullptr,
                              {SameText("0.1"), SameText("0.2"), SameText("0.3"), SameText("0.4")}),
                      {Stored(14, TextField("errorRange", &S::errorRange))}),
                Edits(ChoiceRow({"开始位", "Start"}, kStartBit, nullptr,
                                {SameText("0"), SameText("1"), SameText("None")}),
                      {Stored(9, ChoiceField("startBit", &S::startBit, {"0", "1", "none"}))}),
                Edits(ChoiceRow({"第一位（无开始位时）", "First (no start bit)"}, kFirstBit, nullptr,
                                {SameText("0"), SameText("1")}),
                      {Stored(10, ChoiceField("firstBit", &S::firstBit, {"0", "1"}))}),
                Edits(RadioRow({"数据传输模式", "Data TransMode"}, {kLsb, kMsb}, nullptr,
                               {SameText("LSB"), SameText("MSB")}),
                      {Stored(16, ChoiceField("bitOrder", &S::bitOrder, {"lsb", "msb"}))}),
                Edits(CheckRow({"过滤不完整的数据", "Filter"}, kFilter, nullptr),
                      {Stored(15, BoolField("filter", &S::filter))}),
                Edits(CsvRow({"保存为CSV文件", "Save as CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(17, BoolField("saveCsv", &S::saveCsv)), Stored(18, TextField("csvPath", &S::csvPath))}),
                Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                      {Stored(4, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                GroupRow({"Miler虚拟总线属性", "Result Setup"}),
                Edits(WithColumnTitles(
                          OutputRow({0, kBus, kName, kPosition, kDataColour}, {}),
                          {{"信号名称", "Bus Name"}, {"名称", "Name"}, {"显示位置", "OutPlace"}, {"数据段", "Data"}}),
                      {NoSetting(), Stored(1, BusField("bus", &S::bus)), Stored(3, TextField("rowName", &S::rowName)),
                       Stored(2, IntField("position", &S::position, 0, kMaxFieldBusIndex + 1)),
                       Stored(6, ColourField("dataColour", &S::dataColour))}),
                GroupRow({"颜色设置", "Color Setup"}),
                Edits(ColoursRow({{"开始位", "Start"}, {"校验位", "Parity"}}, {kStartColour, kParityColour}, {}),
                      {Stored(5, ColourField("startColour", &S::startColour)),
                       Stored(7, ColourField("parityColour", &S::parityColour))}),
            },
            {Stored(0, FloatField("sampleRate", &S::sampleRate, 0, kMaxSampleRate))},
            SetupForm{
                {"Miler设置", "Miler Setup"},
                {},
                {{{"信号", "Signal"}, "bus", 1}},
                CheckTexts,
                nullptr,
                {
                    {kBus, {"请选择需要分析的信号", ""}},
                    {kIdle, {"请选择空闲状态", ""}},
                    {kStartBit, {"请选择开始位电平", ""}},
                },
            })
            .ShortRecordsLoad();
    return declared;
}

BOOL CMilerSettings::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The suffix is added to a copy, so the live record keeps the bare number: "0.9" with
        // kMilerMs is written as "0.9ms". The unit field itself is not archived, which makes the
        // suffix its only carrier; a unit out of range adds none.
        CMilerSettings stored = *this;
        if (unit >= kMilerNs && unit <= kMilerS) stored.bitTime += kUnitSuffixes[unit];
        return SerializeFields(ar, stored);
    }
    // Loading works on a copy that starts from the present values and is assigned back only after
    // every check has passed, so a refused record changes nothing.
    CMilerSettings loaded = *this;
    if (!SerializeFields(ar, loaded)) return FALSE;
    // Split before the check, so that the bit time is judged with the record's own unit and not
    // with the one this object had.
    SplitBitTime(loaded);
    CString why;
    if (!CheckTexts(&loaded, kPlugLanguageEnglish, &why)) {
        VYN_TRACE("Miler", "settings refused: %s", why.GetString());
        return FALSE;
    }
    *this = loaded;
    return TRUE;
}

// Applying the default settings here gives the decoder its bus and fills both style lists before
// anything asks for them.
CMilerPlug::CMilerPlug() : Base(kMilerDescriptor) { ApplySettings(); }

BOOL CMilerPlug::ShowSetup(const PlugCaptureInfo* info)
{
    // A cancelled dialog returns here, before the rate is touched. After OK, a missing capture or
    // a rate of zero leaves the recorded rate as it was.
    if (!Base::ShowSetup(info)) return FALSE;
    if (info != nullptr && info->SampleRate > 0) m_settings.sampleRate = info->SampleRate;
    return TRUE;
}

BOOL CMilerPlug::ApplySettings()
{
    m_decoder.ApplySettings(m_settings);
    const int wordBits = LineCodeInteger(m_settings.dataLength);
    // The colour names are the field names given in Declared(), so renaming a field there means
    // renaming it here. The parity item carries the outcome of the check, not the bit, and is
    // therefore shown by name.
    m_styles = {
        {kMilerStartItem, ItemShape::Text, SameText("START"), nullptr, 1, "startColour"},
        {kMilerDataItem, ItemShape::Value, {}, nullptr, wordBits, "dataColour"},
        {kMilerParityItem, ItemShape::Enum, {}, nullptr, 1, "parityColour", &CheckResultNames()},
    };
    // The same item types as above, but each item is a single cell, so the width is 1 throughout
    // and the parity cell shows the level that was read.
    m_bitStyles = {
        {kMilerStartItem, ItemShape::Bit, {}, nullptr, 1, "startColour"},
        {kMilerDataItem, ItemShape::Bit, {}, nullptr, 1, "dataColour"},
        {kMilerParityItem, ItemShape::Bit, {}, nullptr, 1, "parityColour"},
    };
    return TRUE;
}

std::vector<KitOutput> CMilerPlug::Outputs() const { return WithBitRow(Base::Outputs(), kBitRowName, &m_decoder.bits); }

const std::vector<ItemStyle>& CMilerPlug::ItemStyles() const { return m_styles; }

const std::vector<ItemStyle>& CMilerPlug::RowItemStyles(const KitOutput& output) const
{
    // The bit row is recognised by the address of its timeline, the same pointer that Outputs()
    // hands to WithBitRow.
    return output.timeline == &m_decoder.bits ? m_bitStyles : m_styles;
}

BOOL CMilerPlug::GetRows(PlugRowList* rows)
{
    // One complete frame with start and parity already gives three items; without both of them it
    // takes three words.
    if (!EnoughForRows("Miler", "items", m_decoder.decoded.Size(), kFewestItems) ||
        !EnoughForRows("Miler", "bit cells", m_decoder.bits.Size(), kFewestItems))
        return FALSE;
    return Base::GetRows(rows);
}

CString CMilerPlug::CsvText() const
{
    // Start and parity items are left out by the type given here. Times use the rate of the
    // analysed capture, not the one recorded in the settings.
    return WordLinesCsv(m_decoder.decoded, kMilerDataItem, LineCodeInteger(m_settings.dataLength),
                        m_settings.displayFormat, Context().sampleRate);
}

VYN_PLUG_ENTRY(CMilerPlug)
