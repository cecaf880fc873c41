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
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
constexpr size_t kRowItems = 2;  // fewer items in either row: nothing decoded
constexpr float kToleranceStep = 0.1f;

}  // namespace

const CSettingsFields& CDaliSettings::Fields()
{
    using S = CDaliSettings;
    // Later versions hold these fields first: they load as this one.
    static const CSettingsFields fields =
        CSettingsFields("dali", kDaliSettingsVersion, 1,
                        {
                            BusField("bus", &S::bus),
                            IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition),
                            TextField("bitRowName", &S::bitRowName),
                            TextField("frameRowName", &S::frameRowName),
                            FloatField("tolerance", &S::tolerance),
                            ChoiceField("toleranceChoice", &S::toleranceChoice, {"0.1", "0.2", "0.3", "0.4"}),
                            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
                            BoolField("saveCsv", &S::saveCsv),
                            TextField("csvPath", &S::csvPath),
                            ColourField("bitColour", &S::bitColour),
                            ColourField("startColour", &S::startColour),
                            ColourField("yColour", &S::yColour),
                            ColourField("addressColour", &S::addressColour),
                            ColourField("sColour", &S::sColour),
                            ColourField("commandColour", &S::commandColour),
                            ColourField("dataColour", &S::dataColour),
                            ColourField("stopColour", &S::stopColour),
                            ColourField("packetColour", &S::packetColour),
                            // The export's flag and path again: version 2 records end with them.
                            BoolField("saveCsvAgain", &S::saveCsv).Since(2),
                            TextField("csvPathAgain", &S::csvPath).Since(2),
                        })
            .NewerLoadAsCurrent();
    return fields;
}

const SetupForm& CDaliSettings::Form()
{
    static const SetupForm form = OneLineFrameForm(
        {"DALI设置", "DALI Setup"}, {kBus, 0, 0, kPosition, kHex, kDecimal, kAscii, kSaveCsv, kCsvPath, kBrowse},
        {ChoiceRow({"误差范围", "Err Scope"}, kTolerance, "toleranceChoice",
                   {SameText("0.1"), SameText("0.2"), SameText("0.3"), SameText("0.4")})},
        ColoursRow({std::begin(kColours), std::end(kColours)},
                   {"bitColour", "startColour", "yColour", "addressColour", "sColour", "commandColour", "dataColour",
                    "stopColour", "packetColour"},
                   {{"比特位", "Bit"},
                    SameText("START"),
                    SameText("Y"),
                    SameText("ADDR"),
                    SameText("S"),
                    SameText("CMD"),
                    SameText("DATA"),
                    SameText("STOP"),
                    {"包颜色", "Packet"}}),
        {TextRow({"比特信息总线名称", "Bit Bus Name"}, kBitName, "bitRowName"),
         TextRow({"数据信息总线名称", "Data Bus Name"}, kFrameName, "frameRowName")},
        {{"总线设置", "Bus Setting"},
         {"信号名称", "Signal Name"},
         {"虚拟总线设置", "Virtual Bus Setting"},
         {"显示位置", "Location"},
         {"颜色设置", "Color Setting"},
         {"存储", "Save"},
         {"保存", "Save"},
         {{"十六进制", "Hex"}, {"十进制", "Dec"}, {"ASCII字符", "ASCII"}}});
    return form;
}

CDaliPlug::CDaliPlug() : CKitPlug(kDaliDescriptor) { ApplySettings(); }

void CDaliPlug::OnSettingsConfirmed()
{
    CKitPlug::OnSettingsConfirmed();
    m_settings.tolerance = static_cast<float>(m_settings.toleranceChoice + 1) * kToleranceStep;
    if (m_settings.csvPath.IsEmpty()) m_settings.csvPath = CDaliSettings::DefaultCsvPath();
}

BOOL CDaliPlug::GetRows(PlugRowList* rows)
{
    if (m_decoder.bits.Size() < kRowItems || m_decoder.frames.Size() < kRowItems) return FALSE;
    return CKitPlug::GetRows(rows);
}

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

CString CDaliPlug::CsvText() const
{
    // A frame's line begins with its start time; its address and each command or answer byte
    // follow in their columns. A frame with no byte (too few bits) keeps a line of its time.
    CString text = "Time,Addr,CMD,Data\r\n" + m_settings.frameRowName + "\r\n";
    bool lineOpen = false;
    auto value = [this](const ResultItem& item) { return FormatItemValueAs(item.value, 8, m_settings.displayFormat); };
    for (const ResultItem& item : m_decoder.frames) {
        switch (item.type) {
        case kDaliStart: {
            if (lineOpen) text += "\r\n";
            CString time;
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
    if (lineOpen) text += "\r\n";
    return text;
}

VYN_PLUG_ENTRY(CDaliPlug)
