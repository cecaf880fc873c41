#include "WiegandPlug.h"

#include "CheckResultItem.h"
#include "LineCodeTexts.h"
#include "framework/ItemDrawing.h"
#include "framework/TimeText.h"
#include "platform/core/CArchive.h"

using namespace wiegand_ids;

namespace {

const PlugDescriptor kWiegandDescriptor{
    "Wiegand",
    "2.15",
    SameText("Wiegand"),
    SameText("Wiegand"),
};

constexpr int kRowAfter = 2;        // the row position the "after" choice stores
constexpr size_t kFewestItems = 4;  // fewer items make no row

BOOL CheckTimeout(const void* record, int language, CString* why)
{
    const auto& s = *static_cast<const CWiegandSettings*>(record);
    // A negative timeout would fail every bit at the same place: the decode could not move on.
    if (LineCodeNumber(s.timeout) >= 0) return TRUE;
    why->Format(language == kPlugLanguageChinese ? "超时“%s”不能为负。" : "The timeout \"%s\" cannot be negative.",
                s.timeout.GetString());
    return FALSE;
}

}  // namespace

const CSettingsFields& CWiegandSettings::Fields()
{
    using S = CWiegandSettings;
    static const CSettingsFields fields =
        CSettingsFields("Wiegand", kWiegandSettingsVersion, kWiegandSettingsVersion,
                        {
                            BusField("data0Bus", &S::data0Bus),
                            BusField("data1Bus", &S::data1Bus),
                            IntField("rowPosition", &S::rowPosition, 0, kMaxFieldBusIndex + 1),
                            TextField("rowName", &S::rowName),
                            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
                            ColourField("oddColour", &S::oddColour),
                            ColourField("evenColour", &S::evenColour),
                            ColourField("dataColour", &S::dataColour),
                            ColourField("oemColour", &S::oemColour),
                            ColourField("fcColour", &S::fcColour),
                            ColourField("ccColour", &S::ccColour),
                            ColourField("packetColour", &S::packetColour),
                            ChoiceField("type", &S::type, {"26", "34", "39", "44", "other"}),
                            TextField("timeout", &S::timeout),
                            IntField("totalBits", &S::totalBits, 2, kWiegandMaxBits),
                            IntField("blockBits", &S::blockBits, 1, kWiegandMaxBits),
                            IntField("oemBits", &S::oemBits, 0, kWiegandMaxBits),
                            IntField("fcBits", &S::fcBits, 0, kWiegandMaxBits),
                            IntField("ccBits", &S::ccBits, 0, kWiegandMaxBits),
                            BoolField("saveCsv", &S::saveCsv),
                            TextField("csvPath", &S::csvPath),
                        })
            .ShortRecordsLoad();
    return fields;
}

const SetupForm& CWiegandSettings::Form()
{
    static const SetupForm form{
        SameText("Wiegand设置"),
        {
            GroupRow({"总线设置", "Bus Property"}),
            BusRow(SameText("Data0"), kData0, "data0Bus"),
            BusRow(SameText("Data1"), kData1, "data1Bus"),
            TextRow({"超时", "TimeOut"}, kTimeout, "timeout"),
            ChoiceRow({"韦根类型", "Type"}, kType, "type",
                      {{"26bit韦根", "26bit"},
                       {"34bit韦根", "34bit"},
                       {"39bit韦根", "39bit"},
                       {"44bit韦根", "44bit"},
                       {"其他", "Other"}}),
            NumberRow({"bit位总数（其他）", "bitnum (Other)"}, kTotalBits, "totalBits", 0, -1),
            NumberRow({"数据宽度（其他）", "byte length (Other)"}, kBlockBits, "blockBits", 0, -1),
            GroupRow({"虚拟总线设置", "Result Setup"}),
            TextRow({"名称", "Name"}, kName, "rowName"),
            ChoiceValuesRow({"显示位置", "OutPlace"}, kPosition, "rowPosition",
                            {{"在数据总线上面", "Before DATA Bus"}, {"在数据总线下面", "After DATA Bus"}},
                            {0, kRowAfter}),
            ColoursRow(SameText(""), {kPacketColour}, {"packetColour"}, {{"数据颜色", "Packet"}}),
            DisplayFormatRow({kHex, kDecimal, kAscii}, "displayFormat"),
            CsvRow({"保存为CSV文件", "Save to CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {"saveCsv", "csvPath"}),
            GroupRow({"颜色设置", "Color Setup"}),
            ColoursRow(SameText(""), {kEvenColour, kOddColour, kDataColour}, {"evenColour", "oddColour", "dataColour"},
                       {{"偶校验", "Even"}, {"奇校验", "Odd"}, {"数据", "Data"}}),
            ColoursRow(SameText(""), {kOemColour, kFcColour, kCcColour}, {"oemColour", "fcColour", "ccColour"},
                       {SameText("OEM"), SameText("FC"), SameText("CC")}),
        },
        {{SameText("Data0"), "data0Bus", 1}, {SameText("Data1"), "data1Bus", 1}},
        CheckTimeout,
    };
    return form;
}

BOOL CWiegandSettings::Serialize(CArchive& ar)
{
    CWiegandSettings loaded = *this;
    if (!SerializeFields(ar, loaded)) return FALSE;
    CString why;
    if (ar.IsLoading() && !CheckTimeout(&loaded, kPlugLanguageEnglish, &why)) {
        VYN_TRACE("Wiegand", "settings refused: %s", why.GetString());
        return FALSE;
    }
    *this = loaded;
    return TRUE;
}

CWiegandPlug::CWiegandPlug() : Base(kWiegandDescriptor) { ApplySettings(); }

std::vector<KitOutput> CWiegandPlug::Outputs() const
{
    KitOutput row;
    row.used = true;
    row.position = m_settings.rowPosition;
    row.name = m_settings.rowName;
    row.colour = static_cast<COLORREF>(m_settings.packetColour);
    row.timeline = &m_decoder.frames;
    return {row};
}

const std::vector<ItemStyle>& CWiegandDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{
        {kWiegandFrameItem, ItemShape::Box, {}, nullptr, 0, "packetColour"},
        {kWiegandEvenItem, ItemShape::Enum, {}, nullptr, 0, "evenColour", &CheckResultNames(), true},
        {kWiegandOemItem, ItemShape::NameValue, SameText("OEM"), nullptr, 0, "oemColour", nullptr, true},
        {kWiegandFcItem, ItemShape::NameValue, SameText("FC"), nullptr, 0, "fcColour", nullptr, true},
        {kWiegandCcItem, ItemShape::NameValue, SameText("CC"), nullptr, 0, "ccColour", nullptr, true},
        {kWiegandDataItem, ItemShape::NameValue, SameText("DATA"), nullptr, 0, "dataColour", nullptr, true},
        {kWiegandOddItem, ItemShape::Enum, {}, nullptr, 0, "oddColour", &CheckResultNames(), true},
    };
    return styles;
}

BOOL CWiegandPlug::GetRows(PlugRowList* rows)
{
    if (m_decoder.frames.Size() < kFewestItems) {
        VYN_TRACE("Wiegand", "no row: %zu items decoded", m_decoder.frames.Size());
        return FALSE;
    }
    return Base::GetRows(rows);
}

CString CWiegandPlug::CsvText() const
{
    const CWiegandSettings& s = m_settings;
    CString text = "Time,";
    if (s.type < kWiegandOther) {
        for (int bits : {s.oemBits, s.fcBits, s.ccBits})
            if (bits > 0) text += "Type,DATA,";
        text += "\r\n";
    } else {
        text += "Time,DATA...\r\n";
    }
    const ResultTimeline& frames = m_decoder.frames;
    for (size_t i = 0; i < frames.Size(); ++i) {
        if (frames[i].type != kWiegandFrameItem) continue;
        CString time;
        FormatTime(static_cast<double>(frames[i].start) / Context().sampleRate, &time);
        text += time + ",";
        for (++i; i < frames.Size() && frames[i].type != kWiegandOddItem; ++i) {
            const ResultItem& item = frames[i];
            const CString value = FormatItemValueAs(item.value, 0, s.displayFormat);
            if (item.type == kWiegandOemItem) text += "OEM," + value + ",";
            if (item.type == kWiegandFcItem) text += "FC," + value + ",";
            if (item.type == kWiegandCcItem) text += "CC," + value + ",";
            if (item.type == kWiegandDataItem) text += value + ",";
        }
        text += "\r\n";
    }
    return text;
}

VYN_PLUG_ENTRY(CWiegandPlug)
