/*
 * Ties the Epp decoder to the plug-in kit: it declares the settings with the dialog rows that edit
 * them, gives the shown item types their look, and turns the decoded items into one output row and
 * CSV text. The timeline that Decode fills is the source of both the row and the export. Item
 * styles refer to colours by the field names declared with the settings, so a colour field has to
 * be renamed in both places.
 */
#include "EppPlug.h"

#include "CsvPath.h"
#include "OneLineFrameForm.h"
#include "framework/TimeText.h"

using namespace epp_ids;

namespace {

const PlugDescriptor kEppDescriptor{
    "EPP",
    "1.0",
    {"Epp通信插件", "Epp Communication Plug_in"},
    {"Epp通信插件", "Epp Communication Plug_in"},
    DrawGuard{},
    PlugTiming::kMeasuresTime,
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
constexpr size_t kRowItems = 2;  // fewer decoded items give no row
// Repeats the csvPath default in EppSettings.h; the two must change together to stay one default.
const char* const kDefaultCsvPath = "E:\\Epp.csv";

}  // namespace

const DeclaredSettings& CEppSettings::Declared()
{
    using S = CEppSettings;
    // Built once, on the first call. The Stored numbers run from 0 to 14, each used once, and do
    // not follow the dialog's order: rowName is 2, rowPosition 1 and baudRate 11. The colour ids,
    // labels and fields are parallel lists of seven, so the fourth of each (10024, FrameTail,
    // tailColour) belong together.
    static const DeclaredSettings declared(
        "epp", kEppSettingsVersion, kEppSettingsVersion,
        OneLineFrameRows({kBus, kBaudRate, kName, kPosition, kHex, kDecimal, kAscii, kSaveCsv, kCsvPath, kBrowse},
                         {
                             Stored(0, BusField("bus", &S::bus)),
                             Stored(11, IntField("baudRate", &S::baudRate, 1, INT_MAX)),
                             Stored(2, TextField("rowName", &S::rowName)),
                             Stored(1, IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition)),
                             Stored(3, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"})),
                             Stored(13, BoolField("saveCsv", &S::saveCsv)),
                             Stored(14, TextField("csvPath", &S::csvPath)),
                         },
                         // An edit without a list.
                         {Edits(NumberRow({"数据长度", "DataLen"}, kDataLength, nullptr, 1, 0),
                                {Stored(12, IntField("dataLength", &S::dataLength, 0, kEppMaxDataLength))})},
                         Edits(ColoursRow({std::begin(kColours), std::end(kColours)}, {},
                                          {{"数据帧", "DataFrame"},
                                           {"应答帧", "ACKFrame"},
                                           {"帧头", "FrameHead"},
                                           {"帧尾", "FrameTail"},
                                           {"缓冲位", "Buffer"},
                                           {"信息", "Info"},
                                           {"校验", "CRC"}}),
                               {Stored(4, ColourField("dataFrameColour", &S::dataFrameColour)),
                                Stored(5, ColourField("ackFrameColour", &S::ackFrameColour)),
                                Stored(6, ColourField("headColour", &S::headColour)),
                                Stored(7, ColourField("tailColour", &S::tailColour)),
                                Stored(8, ColourField("bufferBitColour", &S::bufferBitColour)),
                                Stored(9, ColourField("infoColour", &S::infoColour)),
                                Stored(10, ColourField("crcColour", &S::crcColour))})),
        {}, OneLineFrameSetup({"Epp设置", "Epp Setup"}));
    return declared;
}

CEppPlug::CEppPlug() : CKitPlug(kEppDescriptor) { ApplySettings(); }

void CEppPlug::OnSettingsConfirmed()
{
    // Runs first so that the test below sees the path as this step leaves it; an empty path then
    // falls back to the default.
    CKitPlug::OnSettingsConfirmed();
    if (m_settings.csvPath.IsEmpty()) m_settings.csvPath = vyn::DefaultDocumentPath(kDefaultCsvPath);
}

BOOL CEppPlug::GetRows(PlugRowList* rows)
{
    // A single acknowledge frame already gives three items (frame, head and tail), so one decoded
    // frame is enough for a row.
    if (!EnoughForRows("Epp", "items", m_decoder.items.Size(), kRowItems)) return FALSE;
    return CKitPlug::GetRows(rows);
}

std::vector<KitOutput> CEppPlug::Outputs() const
{
    // The row points at the decoder's own timeline, so the pointer must not outlive the plug-in.
    return {{true, m_settings.rowPosition, m_settings.rowName, 0, &m_decoder.items}};
}

const std::vector<ItemStyle>& CEppDecoder::ItemStyles()
{
    auto style = [](int type, ItemShape shape, const char* name, const char* colour) {
        return ItemStyle{type, shape, SameText(name), nullptr, 8, colour};
    };
    // Start, data and stop bits have no style because EmitFrame merges them into one Info or CRC
    // item per character.
    static const std::vector<ItemStyle> styles{
        style(kEppDataFrame, ItemShape::Box, "", "dataFrameColour"),
        style(kEppAckFrame, ItemShape::Box, "", "ackFrameColour"),
        style(kEppHead, ItemShape::Text, "FrameHead", "headColour"),
        style(kEppTail, ItemShape::Text, "FrameTail", "tailColour"),
        style(kEppBufferBit, ItemShape::Text, "Buffer Bit", "bufferBitColour"),
        style(kEppInfo, ItemShape::NameValue, "Info", "infoColour"),
        style(kEppCrc, ItemShape::NameValue, "CRC", "crcColour"),
    };
    return styles;
}

CString CEppPlug::ExportPath(const CString& path) { return WithCsvExtension(path); }

CString CEppPlug::CsvText() const
{
    CString text = "Time,Data,Type\r\n";
    for (const ResultItem& item : m_decoder.items) {
        if (item.type != kEppInfo && item.type != kEppCrc) continue;
        CString time;
        // A character's item starts at its start bit; sample 1562 at 1 MHz is 0.001562 seconds.
        FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
        text += time + "," + FormatItemValueAs(item.value, 0, m_settings.displayFormat) + "," +
                (item.type == kEppInfo ? "INFO" : "CRC") + "\r\n";
    }
    return text;
}

VYN_PLUG_ENTRY(CEppPlug)
