/*
 * Connects the Wiegand decoder to the plug-in framework. One declaration ties each setting to its
 * record number and text name and, for most, to a dialog row; the dialog and the loading of a
 * record share one timeout check. After a decode, the decoder's timeline is the common source:
 * Outputs hands it over as a single row, GetRows holds the row back when there are too few items,
 * and CsvText walks the same items to build the export.
 */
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
// A single 26-bit frame already passes, with at least five items: frame, even parity, FC, CC and
// odd parity.
constexpr size_t kFewestItems = 4;  // fewer items make no row

// Serves both the setup form and Serialize, which is why the record comes as an untyped pointer;
// it must point to a CWiegandSettings. The reason is written only when the timeout is refused.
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

// Builds the table once, on the first call, and returns the same object from then on. The Stored
// numbers are separate from the order of the dialog rows: type has number 12 although it is the
// fourth setting shown. They run from 0 to 20 with each used once, so a new field needs a number
// of its own. The OEM, FC and CC bit counts are stored without a dialog row, because
// ApplyWiegandFormat fills them in from the chosen type.
const DeclaredSettings& CWiegandSettings::Declared()
{
    using S = CWiegandSettings;
    static const DeclaredSettings declared =
        DeclaredSettings(
            "Wiegand", kWiegandSettingsVersion, kWiegandSettingsVersion,
            {
                GroupRow({"总线设置", "Bus Property"}),
                Edits(BusRow(SameText("Data0"), kData0, nullptr), {Stored(0, BusField("data0Bus", &S::data0Bus))}),
                Edits(BusRow(SameText("Data1"), kData1, nullptr), {Stored(1, BusField("data1Bus", &S::data1Bus))}),
                Edits(TextRow({"超时", "TimeOut"}, kTimeout, nullptr), {Stored(13, TextField("timeout", &S::timeout))}),
                Edits(ChoiceRow({"韦根类型", "Type"}, kType, nullptr,
                                {{"26bit韦根", "26bit"},
                                 {"34bit韦根", "34bit"},
                                 {"39bit韦根", "39bit"},
                                 {"44bit韦根", "44bit"},
                                 {"其他", "Other"}}),
                      {Stored(12, ChoiceField("type", &S::type, {"26", "34", "39", "44", "other"}))}),
                Edits(NumberRow({"bit位总数（其他）", "bitnum (Other)"}, kTotalBits, nullptr, 0, -1),
                      {Stored(14, IntField("totalBits", &S::totalBits, 2, kWiegandMaxBits))}),
                Edits(NumberRow({"数据宽度（其他）", "byte length (Other)"}, kBlockBits, nullptr, 0, -1),
                      {Stored(15, IntField("blockBits", &S::blockBits, 1, kWiegandMaxBits))}),
                GroupRow({"虚拟总线设置", "Result Setup"}),
                Edits(TextRow({"名称", "Name"}, kName, nullptr), {Stored(3, TextField("rowName", &S::rowName))}),
                Edits(ChoiceValuesRow({"显示位置", "OutPlace"}, kPosition, nullptr,
                                      {{"在数据总线上面", "Before DATA Bus"}, {"在数据总线下面", "After DATA Bus"}},
                                      {0, kRowAfter}),
                      {Stored(2, IntField("rowPosition", &S::rowPosition, 0, kMaxFieldBusIndex + 1))}),
                Edits(ColoursRow(SameText(""), {kPacketColour}, {}, {{"数据颜色", "Packet"}}),
                      {Stored(11, ColourField("packetColour", &S::packetColour))}),
                Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                      {Stored(4, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                Edits(CsvRow({"保存为CSV文件", "Save to CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(19, BoolField("saveCsv", &S::saveCsv)), Stored(20, TextField("csvPath", &S::csvPath))}),
                GroupRow({"颜色设置", "Color Setup"}),
                Edits(ColoursRow(SameText(""), {kEvenColour, kOddColour, kDataColour}, {},
                                 {{"偶校验", "Even"}, {"奇校验", "Odd"}, {"数据", "Data"}}),
                      {Stored(6, ColourField("evenColour", &S::evenColour)),
                       Stored(5, ColourField("oddColour", &S::oddColour)),
                       Stored(7, ColourField("dataColour", &S::dataColour))}),
                Edits(ColoursRow(SameText(""), {kOemColour, kFcColour, kCcColour}, {},
                                 {SameText("OEM"), SameText("FC"), SameText("CC")}),
                      {Stored(8, ColourField("oemColour", &S::oemColour)),
                       Stored(9, ColourField("fcColour", &S::fcColour)),
                       Stored(10, ColourField("ccColour", &S::ccColour))}),
            },
            {
                Stored(16, IntField("oemBits", &S::oemBits, 0, kWiegandMaxBits)),
                Stored(17, IntField("fcBits", &S::fcBits, 0, kWiegandMaxBits)),
                Stored(18, IntField("ccBits", &S::ccBits, 0, kWiegandMaxBits)),
            },
            SetupForm{
                SameText("Wiegand设置"),
                {},
                {{SameText("Data0"), "data0Bus", 1}, {SameText("Data1"), "data1Bus", 1}},
                CheckTimeout,
            })
            .ShortRecordsLoad();
    return declared;
}

BOOL CWiegandSettings::Serialize(CArchive& ar)
{
    // Fields are read into a copy, so a record that breaks off or is refused leaves the current
    // settings as they were.
    CWiegandSettings loaded = *this;
    if (!SerializeFields(ar, loaded)) return FALSE;
    CString why;
    // Only loading is checked, after all fields are in; storing writes the settings as they stand.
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
    // The row points at the decoder's own timeline instead of a copy, so it is valid only as long
    // as the plug-in lives, and its items change with the next decode.
    row.timeline = &m_decoder.frames;
    return {row};
}

// Links each item type to its look. The colour is given as the name of a settings field, so it
// must match the name used in Declared(). Parity items carry a check result of 0 or 1 from
// EmitFrame, not the bit on the line, and are therefore shown through the check result names;
// fields and DATA blocks show their label and value.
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

// Writes one line for each frame, starting with its time. Parity results are not exported, so a
// frame that failed a check looks like any other here.
CString CWiegandPlug::CsvText() const
{
    const CWiegandSettings& s = m_settings;
    CString text = "Time,";
    if (s.type < kWiegandOther) {
        // A heading pair is added only for fields the format has, matching the items EmitFrame
        // pushes. For 26 bits the OEM count is 0, which leaves FC and CC: two pairs, and lines of
        // the form time, FC, value, CC, value.
        for (int bits : {s.oemBits, s.fcBits, s.ccBits})
            if (bits > 0) text += "Type,DATA,";
        text += "\r\n";
    } else {
        text += "Time,DATA...\r\n";
    }
    const ResultTimeline& frames = m_decoder.frames;
    for (size_t i = 0; i < frames.Size(); ++i) {
        // Anything before the next frame item is passed over, so each line begins at a frame.
        if (frames[i].type != kWiegandFrameItem) continue;
        CString time;
        // The start is a sample number; dividing by the sample rate gives seconds, so sample 30000
        // at 1 MHz is 0.03 s.
        FormatTime(static_cast<double>(frames[i].start) / Context().sampleRate, &time);
        text += time + ",";
        // Moves the outer loop's own index through the items of this frame. It relies on
        // EmitFrame's order, frame first and odd parity last: the loop stops on the odd item and
        // the outer step then goes past it. The even item matches none of the types below and adds
        // nothing.
        for (++i; i < frames.Size() && frames[i].type != kWiegandOddItem; ++i) {
            const ResultItem& item = frames[i];
            const CString value = FormatItemValueAs(item.value, 0, s.displayFormat);
            if (item.type == kWiegandOemItem) text += "OEM," + value + ",";
            if (item.type == kWiegandFcItem) text += "FC," + value + ",";
            if (item.type == kWiegandCcItem) text += "CC," + value + ",";
            if (item.type == kWiegandDataItem) text += value + ",";
        }
        // Ends the line even when the frame had no fields or blocks, so each frame keeps a line of
        // its own.
        text += "\r\n";
    }
    return text;
}

VYN_PLUG_ENTRY(CWiegandPlug)
