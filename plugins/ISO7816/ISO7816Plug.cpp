/*
 * Gives the ISO 7816 plug-in its settings form, its rows and item looks, and its CSV text. One
 * declaration table ties each stored setting to its control, and a second form edits the packet
 * colours on a copy of the record. The decoder fills two timelines, frames and packets; Outputs
 * hands them to the kit as rows, RowItemStyles picks the look of their items, and CsvText reads
 * the same timelines. The dialog resources must be registered before the colour dialog can open.
 */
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
    PlugTiming::kMeasuresTime,
};

// Row positions run from 0 to one past the greatest bus index, so a position takes one more value
// than a bus index does.
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
// The largest signed 32-bit value. The F, D and ETU fields pair it with a lower bound of 1, which
// keeps zero and negative timings out of their range.
constexpr int kMaxTimingValue = 0x7FFFFFFF;
constexpr size_t kFewestFrameItems = 4;  // a frame row needs at least this many items to be shown
// Both rows sit before or after the I/O bus.
const LanguageText kBeforeIoBus{"I/O总线上面", "Before I/O Bus"};
const LanguageText kAfterIoBus{"I/O总线下面", "After I/O Bus"};

// The packet colours, which the colour dialog edits (the frame colours are the main dialog's).
const char* const kColourFields[] = {"atrColour",    "ppsColour",    "commandColour",
                                     "iBlockColour", "rBlockColour", "sBlockColour"};

// Runs the colour dialog on a copy of the settings and, on OK, carries back just the six fields
// listed in kColourFields. Other members of the record keep their values even if the copy differs.
void EditColours(CWnd* dialog, void* record, int language)
{
    // The form passes its record untyped, so this button may sit only on a form whose record is a
    // CISO7816Settings.
    auto& s = *static_cast<CISO7816Settings*>(record);
    // The dialog writes into this copy; leaving by Cancel simply drops it and the caller's record
    // stays untouched.
    CISO7816Settings edited = s;
    CFormSetupDlg colours(IsoColoursForm(), CISO7816Settings::Fields(), &edited, nullptr, language,
                          static_cast<UINT>(PlugDialogResource(static_cast<int>(kColoursDialog), language)), dialog);
    if (colours.DoModal() != IDOK) return;
    const CSettingsFields& fields = CISO7816Settings::Fields();
    for (const char* name : kColourFields) {
        // The lookup goes by the declared name and its result is used at once, so a name in
        // kColourFields must match a number field in Declared() letter for letter.
        const SettingsField* field = fields.Find(name);
        *field->number(&s) = *field->number(&edited);
    }
}

// The returned text brings its own leading comma and line end, so CsvText can append it directly
// to the time.
const char* PacketTag(int kind)
{
    switch (kind) {
    case kIsoAtrPacket: return ",P_RESET\n";
    case kIsoPpsPacket: return ",P_PPS\n";
    case kIsoCommandPacket: return ",P_CMD\n";
    case kIsoIBlock: return ",P_IPacket\n";
    case kIsoRBlock: return ",P_RPacket\n";
    case kIsoSBlock: return ",P_SPacket\n";
    // Takes kIsoErrorPacket as well as any kind without a case of its own; a new packet kind is
    // exported as an error until it gets a case here.
    default: return ",P_Error\n";
    }
}

// Turns a sample position into seconds and formats it: position 5000 at 1,000,000 samples a second
// is passed on as 0.005.
CString TimeText(LONGLONG position, double sampleRate)
{
    CString text;
    // Without a positive sample rate the time becomes 0, which avoids a division by zero.
    FormatTime(sampleRate > 0 ? static_cast<double>(position) / sampleRate : 0.0, &text);
    return text;
}

}  // namespace

// The table is built on the first call and shared afterwards. The numbers given to Stored run from
// 0 to 33 without a gap or repeat and do not follow the order of the rows, so a row can move on
// the form while its field keeps its number. Fields 28 to 31 are marked as present since version
// 2, 32 and 33 since version 3. A further field would follow the pattern with 34, Since(4) and a
// raised kIso7816SettingsVersion.
const DeclaredSettings& CISO7816Settings::Declared()
{
    using S = CISO7816Settings;
    static const DeclaredSettings declared =
        DeclaredSettings(
            "ISO7816", kIso7816SettingsVersion, kIso7816OldestVersion,
            {
                GroupRow({"总线设置", "Bus Setup"}),
                Edits(BusRow(SameText("CLK"), kClkBus, nullptr), {Stored(0, BusField("clkBus", &S::clkBus))}),
                Edits(BusRow(SameText("I/O"), kIoBus, nullptr), {Stored(1, BusField("ioBus", &S::ioBus))}),
                Edits(BusRow(SameText("RST"), kRstBus, nullptr), {Stored(2, BusField("rstBus", &S::rstBus))}),
                Edits(ChoiceRow({"传输协议T", "Transmission Protocol"}, kProtocol, nullptr,
                                {SameText("T=0"), SameText("T=1")}),
                      {Stored(9, ChoiceField("protocol", &S::protocol, {"T=0", "T=1"}))}),
                Edits(
                    Beside(ChoiceRow({"块结束", "Buffer End"}, kBlockEnd, nullptr, {SameText("LRC"), SameText("CRC")})),
                    {Stored(10, ChoiceField("blockEnd", &S::blockEnd, {"lrc", "crc"}))}),
                Edits(CheckRow({"在复位后开始分析", "Analyzer After Reset"}, kAfterReset, nullptr),
                      {Stored(11, BoolField("analyseAfterReset", &S::analyseAfterReset))}),
                Edits(Beside(CheckRow({"自动修改默认值", "Anto Modify Default Value"}, kAutoModify, nullptr)),
                      {Stored(12, BoolField("autoModify", &S::autoModify))}),
                Edits(
                    [] {
                        // The buttons, their labels and the stored words "fd", "etu" and "baud"
                        // all stand in the order of IsoTimingMode (0, 1, 2), so a change of order
                        // must be made in all of them. The row is built inside a lambda because
                        // its disables list is filled in after the row exists.
                        SetupRow row = RadioRow(
                            SameText(""), {kModeFd, kModeEtu, kModeBaud}, nullptr,
                            {{"默认F/D", "Default F/D"}, {"默认ETU", "Default ETU"}, {"默认波特率", "Default Baud"}});
                        // Each timing mode edits its own values; the ATR and PPS can change only clock-counted ones.
                        row.disables = {{kIsoDefaultFd, {kEtu, kBaud}},
                                        {kIsoDefaultEtu, {kF, kD, kBaud}},
                                        {kIsoDefaultBaud, {kEtu, kF, kD, kAutoModify}}};
                        return row;
                    }(),
                    {Stored(31, ChoiceField("timingMode", &S::timingMode, {"fd", "etu", "baud"}).Since(2))}),
                Edits(ListNumberRow(SameText("F"), kF, nullptr,
                                    {SameText("1024"), SameText("1116"), SameText("1488"), SameText("1536"),
                                     SameText("1860"), SameText("2048"), SameText("372"), SameText("512"),
                                     SameText("558"), SameText("744"), SameText("768")}),
                      {Stored(28, IntField("f", &S::f, 1, kMaxTimingValue).Since(2))}),
                Edits(Beside(ListNumberRow(SameText("D"), kD, nullptr,
                                           {SameText("1"), SameText("12"), SameText("16"), SameText("2"),
                                            SameText("20"), SameText("32"), SameText("4"), SameText("8")})),
                      {Stored(29, IntField("d", &S::d, 1, kMaxTimingValue).Since(2))}),
                Edits(
                    ListNumberRow(SameText("ETU"), kEtu, nullptr,
                                  {SameText("372"), SameText("512"), SameText("558"), SameText("744"), SameText("1116"),
                                   SameText("1488"), SameText("1536"), SameText("1860"), SameText("2048")}),
                    {Stored(8, IntField("etu", &S::etu, 1, kMaxTimingValue))}),
                Edits(Beside(TextRow({"波特率", "Baud Rate"}, kBaud, nullptr,
                                     {SameText("4800"), SameText("9600"), SameText("115200"), SameText("40K"),
                                      SameText("400K"), SameText("1M")})),
                      {Stored(30, TextField("baud", &S::baud).Since(2))}),
                GroupRow({"虚拟总线设置", "Virtual Bus Setup"}),
                // The frame row is always shown; both rows sit before or after the I/O bus.
                Edits(WithPositionEntries(OutputRow({0, 0, kFrameName, kFramePosition, 0},
                                                    {nullptr, "ioBus", nullptr, nullptr, nullptr}),
                                          kBeforeIoBus, kAfterIoBus),
                      {NoSetting(), Stored(4, TextField("frameName", &S::frameName)),
                       Stored(3, IntField("framePosition", &S::framePosition, 0, kMaxRowPosition))}),
                Edits(
                    WithPositionEntries(OutputRow({"使用", "Use"}, {kUsePacketRow, 0, kPacketName, kPacketPosition, 0},
                                                  {nullptr, "ioBus", nullptr, nullptr, nullptr}),
                                        kBeforeIoBus, kAfterIoBus),
                    {Stored(13, BoolField("usePacketRow", &S::usePacketRow)),
                     Stored(6, TextField("packetName", &S::packetName)),
                     Stored(5, IntField("packetPosition", &S::packetPosition, 0, kMaxRowPosition))}),
                ButtonRow({"设置显示", "Display Setup"}, kDisplaySetup, EditColours),
                GroupRow({"帧颜色设置", "Frame Color Setup"}),
                Edits(
                    ColoursRow({SameText("FrameStart"), SameText("Data"), SameText("FrameEnd"), SameText("RightFrame")},
                               {kFrameStartColour, kDataColour, kFrameEndColour, kRightColour}, {}),
                    {Stored(14, ColourField("frameStartColour", &S::frameStartColour)),
                     Stored(15, ColourField("dataColour", &S::dataColour)),
                     Stored(16, ColourField("frameEndColour", &S::frameEndColour)),
                     Stored(17, ColourField("rightColour", &S::rightColour))}),
                Edits(ColoursRow({SameText("ErrorFrame"), SameText("Reset"), SameText("Pause"), SameText("Stop")},
                                 {kErrorColour, kResetColour, kPauseColour, kStopColour}, {}),
                      {Stored(18, ColourField("errorColour", &S::errorColour)),
                       Stored(19, ColourField("resetColour", &S::resetColour)),
                       Stored(20, ColourField("pauseColour", &S::pauseColour)),
                       Stored(21, ColourField("stopColour", &S::stopColour))}),
                GroupRow({"数据保存", "Data Save"}),
                Edits(CsvRow({"保存为CSV文件：", "Save to CSV："}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(32, BoolField("saveCsv", &S::saveCsv).Since(3)),
                       Stored(33, TextField("csvPath", &S::csvPath).Since(3))}),
                GroupRow({"显示方式", "Display Mode"}),
                Edits(DisplayFormatRow({kHex, kDecimal, kChar}, nullptr, {"显示格式", "Display"},
                                       {{"十六进制", "Hex Base"}, {"十进制", "Decimal Base"}, {"字符", "Char"}}),
                      {Stored(7, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "char"}))}),
            },
            // The packet colours: the colour dialog's (IsoColoursForm).
            {
                Stored(22, ColourField("atrColour", &S::atrColour)),
                Stored(23, ColourField("ppsColour", &S::ppsColour)),
                Stored(24, ColourField("commandColour", &S::commandColour)),
                Stored(25, ColourField("iBlockColour", &S::iBlockColour)),
                Stored(26, ColourField("sBlockColour", &S::sBlockColour)),
                Stored(27, ColourField("rBlockColour", &S::rBlockColour)),
            },
            SetupForm{{"ISO7816设置", "ISO7816Setup"},
                      {},
                      {{SameText("CLK"), "clkBus", 1}, {SameText("I/O"), "ioBus", 1}, {SameText("RST"), "rstBus", 1}}})
            .NewerLoadAsCurrent();
    return declared;
}

// The rows name their settings directly, while the fields themselves are stored through the second
// list in Declared(). Some control ids repeat those of the main form: 4018 is kPpsColour here and
// kPacketName there, 4020 is kCommandColour here and kFrameStartColour there. These controls
// therefore cannot be moved to the main dialog without new ids.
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

// Applying the settings here puts the defaults in force before a dialog or a document supplies
// others.
CISO7816Plug::CISO7816Plug() : Base(kIso7816Descriptor) { ApplySettings(); }

void CISO7816Plug::RegisterResources(HINSTANCE module)
{
    // The base registers its own resources first; the colour form is then added under
    // kColoursDialog, the id from which EditColours works out its template. The field table goes
    // along because the form refers to its settings by name.
    Base::RegisterResources(module);
    RegisterSetupForm(module, kColoursDialog, IsoColoursForm(), CISO7816Settings::Fields());
}

// The order is fixed: index 0 is the frame row and index 1 the packet row, as
// CISO7816Decoder::OutputTimeline counts them. The timeline pointers lead into m_decoder, so the
// returned list must not outlive the plug-in object.
std::vector<KitOutput> CISO7816Plug::Outputs() const
{
    KitOutput frame;
    // No setting switches the frame row off; the packet row has usePacketRow for that.
    frame.used = true;
    frame.position = m_settings.framePosition;
    frame.name = m_settings.frameName;
    frame.colour = static_cast<COLORREF>(m_settings.dataColour);
    frame.timeline = &m_decoder.frames;
    // Starts as a copy of the frame row, so whatever is not overwritten below is shared, notably
    // the dataColour.
    KitOutput packet = frame;
    packet.used = m_settings.usePacketRow != 0;
    packet.position = m_settings.packetPosition;
    packet.name = m_settings.packetName;
    packet.timeline = &m_decoder.packets;
    return {frame, packet};
}

// Looks for the frame timeline, keyed by IsoFrameItem. The widths 1, 8 and 1 match the start bit,
// the data byte and the parity bit. Colours are given as names of declared settings, so renaming a
// colour field means changing it here too.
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
    // The row is recognised by its timeline's address, because the type numbers overlap: 1 is a
    // start bit among the frames but an ATR among the packets, and 7 is an error frame or an error
    // packet.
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
        // Field types begin at 8, just after kIsoErrorPacket (7), so kIsoTS becomes 8 and kIsoEDC,
        // field 33, becomes 41. The EDC is given 16 bits because a CRC takes two bytes, while an
        // LRC fills one.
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
    // The count covers frame items alone but decides over both rows: with 3 items the packet row
    // is withheld too, with 4 the base goes on to build the rows.
    if (m_decoder.frames.Size() < kFewestFrameItems) {
        VYN_TRACE("ISO7816", "no rows: %zu frame items decoded", m_decoder.frames.Size());
        return FALSE;
    }
    return Base::GetRows(rows);
}

// Reads the decoder's timelines directly, so the packet section is written even when usePacketRow
// hides that row, and a capture too short for GetRows still exports what was decoded.
CString CISO7816Plug::CsvText() const
{
    const double rate = Context().sampleRate;
    CString text;
    WriteCsvHeader(text);
    text += m_settings.packetName + " Record\r\nTime,PacketType\r\n";
    // The packet timeline mixes packets with their fields. The type test keeps kinds 1 to 7 and
    // passes over fields, such as kIsoTD with type 19, so a packet gives one line however many
    // fields it has.
    for (const ResultItem& item : m_decoder.packets)
        if (item.type >= kIsoAtrPacket && item.type <= kIsoErrorPacket)
            text += TimeText(item.start, rate) + PacketTag(item.type);
    text += m_settings.frameName + " Record\r\nTime,Data\r\n";
    // A character's start bit opens its line; its data byte follows (accepted or not).
    const ResultTimeline& frames = m_decoder.frames;
    // The bound is written as i + 1 < Size() because the size is unsigned: Size() - 1 would wrap
    // to a huge number on an empty timeline. It also keeps the look at the following item within
    // range.
    for (size_t i = 0; i + 1 < frames.Size(); ++i) {
        // A start bit without a data item right behind it gives no line, and neither do resets,
        // parity items or the frame boxes.
        if (frames[i].type != kIsoStartBitItem || frames[i + 1].type != kIsoDataItem) continue;
        // The time is that of the start bit and the value that of the data item after it, written
        // in the display format chosen for the rows (0 hex, 1 decimal, 2 character).
        text += TimeText(frames[i].start, rate) + "," +
                FormatItemValueAs(frames[i + 1].value, 0, m_settings.displayFormat) + "\r\n";
    }
    return text;
}

VYN_PLUG_ENTRY(CISO7816Plug)
