/*
 * Joins the DALI decoder to the plug-in kit: it declares the settings with their dialog, offers
 * the two decoded rows, gives the item types their look and writes the frames as CSV text. The
 * settings record is the state these parts share: confirming the dialog derives the tolerance that
 * the decoder reads, while the rows and the export take names, colours and number format from the
 * same record. Rows and export both read the timelines that Decode() fills, so they have no frames
 * to show before a decode has run.
 */
#include "DaliPlug.h"

#include "OneLineFrameForm.h"
#include "framework/TimeText.h"

using namespace dali_ids;

namespace {

const PlugDescriptor kDaliDescriptor{
    "DALI",
    "1.5",
    SameText("DALI"),
    {"DALI协议分析插件", "This plugin can decode acquired data based on Digital Addressable Lighting Interface."},
    DrawGuard{},
    PlugTiming::kMeasuresTime,
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
constexpr size_t kRowItems = 2;  // fewer items in either row: nothing decoded
constexpr float kToleranceStep = 0.1f;

}  // namespace

// Record and dialog come from this one declaration, built on the first call. The numbers given to
// Stored() run from 0 to 19, each used once, and follow the record's order, not the dialog's: the
// tolerance is 4 and its choice 5, though they are declared far apart. Renumbering a field would
// therefore change the stored format. The tolerance has no dialog row, as it is derived from the
// choice. The CSV flag and path are each declared twice over the same member, at 7 and 18 and at 8
// and 19.
const DeclaredSettings& CDaliSettings::Declared()
{
    using S = CDaliSettings;
    // Later versions hold these fields first: they load as this one. There is no baud-rate row and
    // the two decoded rows have name rows of their own.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "dali", kDaliSettingsVersion, 1,
            OneLineFrameRows(
                {kBus, 0, 0, kPosition, kHex, kDecimal, kAscii, kSaveCsv, kCsvPath, kBrowse},
                {
                    Stored(0, BusField("bus", &S::bus)),
                    {},
                    {},
                    Stored(1, IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition)),
                    Stored(6, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"})),
                    Stored(7, BoolField("saveCsv", &S::saveCsv)),
                    Stored(8, TextField("csvPath", &S::csvPath)),
                },
                {Edits(ChoiceRow({"误差范围", "Err Scope"}, kTolerance, nullptr,
                                 {SameText("0.1"), SameText("0.2"), SameText("0.3"), SameText("0.4")}),
                       {Stored(5, ChoiceField("toleranceChoice", &S::toleranceChoice, {"0.1", "0.2", "0.3", "0.4"}))})},
                Edits(ColoursRow({std::begin(kColours), std::end(kColours)}, {},
                                 {{"比特位", "Bit"},
                                  SameText("START"),
                                  SameText("Y"),
                                  SameText("ADDR"),
                                  SameText("S"),
                                  SameText("CMD"),
                                  SameText("DATA"),
                                  SameText("STOP"),
                                  {"包颜色", "Packet"}}),
                      {Stored(9, ColourField("bitColour", &S::bitColour)),
                       Stored(10, ColourField("startColour", &S::startColour)),
                       Stored(11, ColourField("yColour", &S::yColour)),
                       Stored(12, ColourField("addressColour", &S::addressColour)),
                       Stored(13, ColourField("sColour", &S::sColour)),
                       Stored(14, ColourField("commandColour", &S::commandColour)),
                       Stored(15, ColourField("dataColour", &S::dataColour)),
                       Stored(16, ColourField("stopColour", &S::stopColour)),
                       Stored(17, ColourField("packetColour", &S::packetColour))}),
                {Edits(TextRow({"比特信息总线名称", "Bit Bus Name"}, kBitName, nullptr),
                       {Stored(2, TextField("bitRowName", &S::bitRowName))}),
                 Edits(TextRow({"数据信息总线名称", "Data Bus Name"}, kFrameName, nullptr),
                       {Stored(3, TextField("frameRowName", &S::frameRowName))})},
                {{"总线设置", "Bus Setting"},
                 {"信号名称", "Signal Name"},
                 {"虚拟总线设置", "Virtual Bus Setting"},
                 {"显示位置", "Location"},
                 {"颜色设置", "Color Setting"},
                 {"存储", "Save"},
                 {"保存", "Save"},
                 {{"十六进制", "Hex"}, {"十进制", "Dec"}, {"ASCII字符", "ASCII"}}}),
            {
                Stored(4, FloatField("tolerance", &S::tolerance, 0, 1)),
                // The export's flag and path again: version 2 records end with them.
                Stored(18, BoolField("saveCsvAgain", &S::saveCsv).Since(2)),
                Stored(19, TextField("csvPathAgain", &S::csvPath).Since(2)),
            },
            OneLineFrameSetup({"DALI设置", "DALI Setup"}))
            .NewerLoadAsCurrent();
    return declared;
}

// The record still holds its defaults here, so these are in force before a dialog or a document
// changes them.
CDaliPlug::CDaliPlug() : CKitPlug(kDaliDescriptor) { ApplySettings(); }

void CDaliPlug::OnSettingsConfirmed()
{
    // The base class goes first, so that the lines below work on the record as it leaves it.
    CKitPlug::OnSettingsConfirmed();
    // The decoder reads the tolerance and not the choice, so a new choice has no effect on
    // decoding until it is converted here. Choice 0 gives 0.1 and choice 3 gives 0.4 of a half
    // bit.
    m_settings.tolerance = static_cast<float>(m_settings.toleranceChoice + 1) * kToleranceStep;
    if (m_settings.csvPath.IsEmpty()) m_settings.csvPath = CDaliSettings::DefaultCsvPath();
}

BOOL CDaliPlug::GetRows(PlugRowList* rows)
{
    // One decoded frame is enough to pass: even without data bits it puts a START and a STOP in
    // both rows. With no frame at all both rows are empty and the result is FALSE.
    if (!EnoughForRows("DALI", "bit cells", m_decoder.bits.Size(), kRowItems) ||
        !EnoughForRows("DALI", "frame items", m_decoder.frames.Size(), kRowItems))
        return FALSE;
    return CKitPlug::GetRows(rows);
}

// The bit row comes first, in the order OutputTimeline() counts them. The entries point at the
// decoder's own timelines, not at copies, so they follow each new decode and must not outlive the
// plug-in. Both rows share one position setting.
std::vector<KitOutput> CDaliPlug::Outputs() const
{
    const CDaliSettings& s = m_settings;
    return {
        {true, s.rowPosition, s.bitRowName, static_cast<COLORREF>(s.bitColour), &m_decoder.bits},
        {true, s.rowPosition, s.frameRowName, static_cast<COLORREF>(s.packetColour), &m_decoder.frames},
    };
}

const std::vector<ItemStyle>& CDaliDecoder::ItemStyles()
{
    // The last value is false for the bit and the frame box, the two types styled here with an
    // empty name, and true for the others. The colour strings match the field names in
    // CDaliSettings::Declared(), so rename both together.
    auto style = [](int type, ItemShape shape, const char* name, int bits, const char* colour) {
        return ItemStyle{type, shape,  SameText(name), nullptr,
                         bits, colour, nullptr,        type != kDaliFrame && type != kDaliBit};
    };
    // One table for both rows: the bit row holds bits, START and STOP; the frame row the rest.
    static const std::vector<ItemStyle> styles{
        style(kDaliBit, ItemShape::Value, "", 1, "bitColour"),
        style(kDaliStart, ItemShape::Text, "START", 8, "startColour"),
        style(kDaliY, ItemShape::Text, "Y", 1, "yColour"),
        style(kDaliAddress, ItemShape::NameValue, "Addr", 8, "addressColour"),
        style(kDaliS, ItemShape::Text, "S", 1, "sColour"),
        style(kDaliData, ItemShape::NameValue, "DATA", 8, "dataColour"),
        style(kDaliCommand, ItemShape::NameValue, "CMD", 8, "commandColour"),
        style(kDaliStop, ItemShape::Text, "STOP", 8, "stopColour"),
        style(kDaliFrame, ItemShape::Box, "", 8, "packetColour"),
    };
    return styles;
}

CString CDaliPlug::ExportPath(const CString& path) { return WithCsvExtension(path); }

// Every value ends its line, so a frame with several bytes takes several lines and only the first
// has the time. In decimal, the forward frame FE90 gives its time and 63, then a line with 144 in
// the CMD column; the answer 5A gives its time and 90 in the Data column. The Y and S bits are not
// exported.
CString CDaliPlug::CsvText() const
{
    // A frame's line begins with its start time; its address and each command or answer byte
    // follow in their columns. A frame with no byte (too few bits) keeps a line of its time.
    CString text = "Time,Addr,CMD,Data\r\n" + m_settings.frameRowName + "\r\n";
    // True from the writing of a frame's time until a value ends that line.
    bool lineOpen = false;
    auto value = [this](const ResultItem& item) { return FormatItemValueAs(item.value, 8, m_settings.displayFormat); };
    for (const ResultItem& item : m_decoder.frames) {
        switch (item.type) {
        case kDaliStart: {
            // Still open means the frame before had no byte: its line is ended so that two times
            // do not run together.
            if (lineOpen) text += "\r\n";
            CString time;
            // The start sample over the sample rate is the time in seconds from sample 0: sample
            // 10000 at 1 MHz is 0.01 s.
            FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
            text += time;
            lineOpen = true;
            break;
        }
        case kDaliAddress:
            text += "," + value(item) + "\r\n";
            lineOpen = false;
            break;
        case kDaliCommand:
            text += ",," + value(item) + "\r\n";
            lineOpen = false;
            break;
        case kDaliData:
            text += ",,," + value(item) + "\r\n";
            lineOpen = false;
            break;
        default: break;
        }
    }
    // No later start bit follows the last frame, so a line it left open is ended here.
    if (lineOpen) text += "\r\n";
    return text;
}

VYN_PLUG_ENTRY(CDaliPlug)
