#include "ISO7816Plug.h"

#include "IICCsv.h"
#include "framework/ItemDrawing.h"
#include "framework/PlugDialogs.h"
#include "framework/SetupDialog.h"
#include "framework/TimeText.h"
#include "platform/core/CArchive.h"

using namespace iso7816_ids;

namespace {

const PlugDescriptor kIso7816Descriptor{
    "ISO7816",
    "1.60",
    SameText("ISO7816"),
    {"基于ISO7816传输协议，对逻辑分析仪采集回来的数据按照ISO7816协议进行解码",
     "This Plug_in can decode acquired data base on standard ISO7816 bus Specifications"},
    {10},  // views of fewer than 10 samples show no items
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
constexpr int kMaxTimingValue = 0x7FFFFFFF;
constexpr size_t kFewestFrameItems = 4;  // a frame row needs at least this many items to be shown
// Both rows sit before or after the I/O bus.
const LanguageText kBeforeIoBus{"I/O总线上面", "Before I/O Bus"};
const LanguageText kAfterIoBus{"I/O总线下面", "After I/O Bus"};

// The packet colours, which the colour dialog edits (the frame colours are the main dialog's).
const char* const kColourFields[] = {"atrColour",    "ppsColour",    "commandColour",
                                     "iBlockColour", "rBlockColour", "sBlockColour"};

void EditColours(CWnd* dialog, void* record, int language)
{
    auto& s = *static_cast<CISO7816Settings*>(record);
    CISO7816Settings edited = s;
    CFormSetupDlg colours(IsoColoursForm(), CISO7816Settings::Fields(), &edited, nullptr, language,
                          static_cast<UINT>(PlugDialogResource(static_cast<int>(kColoursDialog), language)), dialog);
    if (colours.DoModal() != IDOK) return;
    const CSettingsFields& fields = CISO7816Settings::Fields();
    for (const char* name : kColourFields) {
        const SettingsField* field = fields.Find(name);
        *field->number(&s) = *field->number(&edited);
    }
}

const char* PacketTag(int kind)
{
    switch (kind) {
    case kIsoAtrPacket: return ",P_RESET\n";
    case kIsoPpsPacket: return ",P_PPS\n";
    case kIsoCommandPacket: return ",P_CMD\n";
    case kIsoIBlock: return ",P_IPacket\n";
    case kIsoRBlock: return ",P_RPacket\n";
    case kIsoSBlock: return ",P_SPacket\n";
    default: return ",P_Error\n";
    }
}

CString TimeText(LONGLONG position, double sampleRate)
{
    CString text;
    FormatTime(sampleRate > 0 ? static_cast<double>(position) / sampleRate : 0.0, &text);
    return text;
}

}  // namespace

const CSettingsFields& CISO7816Settings::Fields()
{
    using S = CISO7816Settings;
    static const CSettingsFields fields =
        CSettingsFields("ISO7816", kIso7816SettingsVersion, kIso7816OldestVersion,
                        {
                            BusField("clkBus", &S::clkBus),
                            BusField("ioBus", &S::ioBus),
                            BusField("rstBus", &S::rstBus),
                            IntField("framePosition", &S::framePosition, 0, kMaxRowPosition),
                            TextField("frameName", &S::frameName),
                            IntField("packetPosition", &S::packetPosition, 0, kMaxRowPosition),
                            TextField("packetName", &S::packetName),
                            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "char"}),
                            IntField("etu", &S::etu, 1, kMaxTimingValue),
                            ChoiceField("protocol", &S::protocol, {"T=0", "T=1"}),
                            ChoiceField("blockEnd", &S::blockEnd, {"lrc", "crc"}),
                            BoolField("analyseAfterReset", &S::analyseAfterReset),
                            BoolField("autoModify", &S::autoModify),
                            BoolField("usePacketRow", &S::usePacketRow),
                            ColourField("frameStartColour", &S::frameStartColour),
                            ColourField("dataColour", &S::dataColour),
                            ColourField("frameEndColour", &S::frameEndColour),
                            ColourField("rightColour", &S::rightColour),
                            ColourField("errorColour", &S::errorColour),
                            ColourField("resetColour", &S::resetColour),
                            ColourField("pauseColour", &S::pauseColour),
                            ColourField("stopColour", &S::stopColour),
                            ColourField("atrColour", &S::atrColour),
                            ColourField("ppsColour", &S::ppsColour),
                            ColourField("commandColour", &S::commandColour),
                            ColourField("iBlockColour", &S::iBlockColour),
                            ColourField("sBlockColour", &S::sBlockColour),
                            ColourField("rBlockColour", &S::rBlockColour),
                            IntField("f", &S::f, 1, kMaxTimingValue).Since(2),
                            IntField("d", &S::d, 1, kMaxTimingValue).Since(2),
                            TextField("baud", &S::baud).Since(2),
                            ChoiceField("timingMode", &S::timingMode, {"fd", "etu", "baud"}).Since(2),
                            BoolField("saveCsv", &S::saveCsv).Since(3),
                            TextField("csvPath", &S::csvPath).Since(3),
                        })
            .NewerLoadAsCurrent();
    return fields;
}

const SetupForm& CISO7816Settings::Form()
{
    static const SetupForm form{
        {"ISO7816设置", "ISO7816Setup"},
        {
            GroupRow({"总线设置", "Bus Setup"}),
            BusRow(SameText("CLK"), kClkBus, "clkBus"),
            BusRow(SameText("I/O"), kIoBus, "ioBus"),
            BusRow(SameText("RST"), kRstBus, "rstBus"),
            ChoiceRow({"传输协议T", "Transmission Protocol"}, kProtocol, "protocol",
                      {SameText("T=0"), SameText("T=1")}),
            Beside(ChoiceRow({"块结束", "Buffer End"}, kBlockEnd, "blockEnd", {SameText("LRC"), SameText("CRC")})),
            CheckRow({"在复位后开始分析", "Analyzer After Reset"}, kAfterReset, "analyseAfterReset"),
            Beside(CheckRow({"自动修改默认值", "Anto Modify Default Value"}, kAutoModify, "autoModify")),
            [] {
                SetupRow row =
                    RadioRow(SameText(""), {kModeFd, kModeEtu, kModeBaud}, "timingMode",
                             {{"默认F/D", "Default F/D"}, {"默认ETU", "Default ETU"}, {"默认波特率", "Default Baud"}});
                // Each timing mode edits its own values; the ATR and PPS can change only clock-counted ones.
                row.disables = {{kIsoDefaultFd, {kEtu, kBaud}},
                                {kIsoDefaultEtu, {kF, kD, kBaud}},
                                {kIsoDefaultBaud, {kEtu, kF, kD, kAutoModify}}};
                return row;
            }(),
            ListNumberRow(SameText("F"), kF, "f",
                          {SameText("1024"), SameText("1116"), SameText("1488"), SameText("1536"), SameText("1860"),
                           SameText("2048"), SameText("372"), SameText("512"), SameText("558"), SameText("744"),
                           SameText("768")}),
            Beside(ListNumberRow(SameText("D"), kD, "d",
                                 {SameText("1"), SameText("12"), SameText("16"), SameText("2"), SameText("20"),
                                  SameText("32"), SameText("4"), SameText("8")})),
            ListNumberRow(SameText("ETU"), kEtu, "etu",
                          {SameText("372"), SameText("512"), SameText("558"), SameText("744"), SameText("1116"),
                           SameText("1488"), SameText("1536"), SameText("1860"), SameText("2048")}),
            Beside(TextRow({"波特率", "Baud Rate"}, kBaud, "baud",
                           {SameText("4800"), SameText("9600"), SameText("115200"), SameText("40K"), SameText("400K"),
                            SameText("1M")})),
            GroupRow({"虚拟总线设置", "Virtual Bus Setup"}),
            // The frame row is always shown; both rows sit before or after the I/O bus.
            WithPositionEntries(OutputRow({0, 0, kFrameName, kFramePosition, 0},
                                          {nullptr, "ioBus", "frameName", "framePosition", nullptr}),
                                kBeforeIoBus, kAfterIoBus),
            WithPositionEntries(OutputRow({"使用", "Use"}, {kUsePacketRow, 0, kPacketName, kPacketPosition, 0},
                                          {"usePacketRow", "ioBus", "packetName", "packetPosition", nullptr}),
                                kBeforeIoBus, kAfterIoBus),
            ButtonRow({"设置显示", "Display Setup"}, kDisplaySetup, EditColours),
            GroupRow({"帧颜色设置", "Frame Color Setup"}),
            ColoursRow({SameText("FrameStart"), SameText("Data"), SameText("FrameEnd"), SameText("RightFrame")},
                       {kFrameStartColour, kDataColour, kFrameEndColour, kRightColour},
                       {"frameStartColour", "dataColour", "frameEndColour", "rightColour"}),
            ColoursRow({SameText("ErrorFrame"), SameText("Reset"), SameText("Pause"), SameText("Stop")},
                       {kErrorColour, kResetColour, kPauseColour, kStopColour},
                       {"errorColour", "resetColour", "pauseColour", "stopColour"}),
            GroupRow({"数据保存", "Data Save"}),
            CsvRow({"保存为CSV文件：", "Save to CSV："}, {kSaveCsv, kCsvPath, kBrowse}, {"saveCsv", "csvPath"}),
            GroupRow({"显示方式", "Display Mode"}),
            DisplayFormatRow({kHex, kDecimal, kChar}, "displayFormat", {"显示格式", "Display"},
                             {{"十六进制", "Hex Base"}, {"十进制", "Decimal Base"}, {"字符", "Char"}}),
        },
        {{SameText("CLK"), "clkBus", 1}, {SameText("I/O"), "ioBus", 1}, {SameText("RST"), "rstBus", 1}},
    };
    return form;
}

const SetupForm& IsoColoursForm()
{
    static const SetupForm form{
        {"颜色设置", "Color Setup"},
        {
            GroupRow({"包颜色设置", "Color Setup"}),
            ColoursRow({SameText("Reset"), SameText("PPS"), SameText("CMD")}, {kAtrColour, kPpsColour, kCommandColour},
                       {"atrColour", "ppsColour", "commandColour"}),
            ColoursRow({SameText("I   Packet"), SameText("R  Packet"), SameText("S  Packet")},
                       {kIBlockColour, kRBlockColour, kSBlockColour}, {"iBlockColour", "rBlockColour", "sBlockColour"}),
        },
        {},
    };
    return form;
}

CISO7816Plug::CISO7816Plug() : Base(kIso7816Descriptor) { ApplySettings(); }

void CISO7816Plug::RegisterResources(HINSTANCE module)
{
    Base::RegisterResources(module);
    RegisterSetupForm(module, kColoursDialog, IsoColoursForm(), CISO7816Settings::Fields());
}

std::vector<KitOutput> CISO7816Plug::Outputs() const
{
    KitOutput frame;
    frame.used = true;
    frame.position = m_settings.framePosition;
    frame.name = m_settings.frameName;
    frame.colour = static_cast<COLORREF>(m_settings.dataColour);
    frame.timeline = &m_decoder.frames;
    KitOutput packet = frame;
    packet.used = m_settings.usePacketRow != 0;
    packet.position = m_settings.packetPosition;
    packet.name = m_settings.packetName;
    packet.timeline = &m_decoder.packets;
    return {frame, packet};
}

const std::vector<ItemStyle>& CISO7816Decoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{
        {kIsoRightFrame, ItemShape::Box, {}, nullptr, 0, "rightColour"},
        {kIsoErrorFrame, ItemShape::Box, {}, nullptr, 0, "errorColour"},
        {kIsoStartBitItem, ItemShape::Text, SameText("START"), nullptr, 1, "frameStartColour", nullptr, true},
        {kIsoDataItem, ItemShape::NameValue, SameText("DATA"), nullptr, 8, "dataColour", nullptr, true},
        {kIsoParityItem, ItemShape::Text, SameText("CHECK"), nullptr, 1, "frameEndColour", nullptr, true},
        {kIsoResetItem, ItemShape::Text, SameText("RESET"), nullptr, 1, "resetColour"},
    };
    return styles;
}

const std::vector<ItemStyle>& CISO7816Plug::RowItemStyles(const KitOutput& output) const
{
    if (output.timeline != &m_decoder.packets) return ItemStyles();
    static const std::vector<ItemStyle> styles = [] {
        std::vector<ItemStyle> list{
            {kIsoAtrPacket, ItemShape::Box, {}, nullptr, 0, "atrColour"},
            {kIsoPpsPacket, ItemShape::Box, {}, nullptr, 0, "ppsColour"},
            {kIsoCommandPacket, ItemShape::Box, {}, nullptr, 0, "commandColour"},
            {kIsoIBlock, ItemShape::Box, {}, nullptr, 0, "iBlockColour"},
            {kIsoRBlock, ItemShape::Box, {}, nullptr, 0, "rBlockColour"},
            {kIsoSBlock, ItemShape::Box, {}, nullptr, 0, "sBlockColour"},
            {kIsoErrorPacket, ItemShape::Box, {}, nullptr, 0, "errorColour"},
        };
        for (int field = 0; field < kIsoFieldCount; ++field)
            list.push_back({IsoFieldType(static_cast<IsoField>(field)), ItemShape::NameValue,
                            SameText(kIsoFieldNames[field]), nullptr, field == kIsoEDC ? 16 : 8, "dataColour", nullptr,
                            true});
        return list;
    }();
    return styles;
}

BOOL CISO7816Plug::GetRows(PlugRowList* rows)
{
    if (m_decoder.frames.Size() < kFewestFrameItems) {
        VYN_TRACE("ISO7816", "no rows: %zu frame items decoded", m_decoder.frames.Size());
        return FALSE;
    }
    return Base::GetRows(rows);
}

CString CISO7816Plug::CsvText() const
{
    const double rate = Context().sampleRate;
    CString text;
    WriteCsvHeader(text);
    text += m_settings.packetName + " Record\r\nTime,PacketType\r\n";
    for (const ResultItem& item : m_decoder.packets)
        if (item.type >= kIsoAtrPacket && item.type <= kIsoErrorPacket)
            text += TimeText(item.start, rate) + PacketTag(item.type);
    text += m_settings.frameName + " Record\r\nTime,Data\r\n";
    // A character's start bit opens its line; its data byte follows (accepted or not).
    const ResultTimeline& frames = m_decoder.frames;
    for (size_t i = 0; i + 1 < frames.Size(); ++i) {
        if (frames[i].type != kIsoStartBitItem || frames[i + 1].type != kIsoDataItem) continue;
        text += TimeText(frames[i].start, rate) + "," +
                FormatItemValueAs(frames[i + 1].value, 0, m_settings.displayFormat) + "\r\n";
    }
    return text;
}

VYN_PLUG_ENTRY(CISO7816Plug)
