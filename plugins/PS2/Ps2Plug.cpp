/*
 * Joins the PS/2 decoder, its settings and its trigger to the plug-in kit. One declaration table
 * describes each setting's dialog row, its stored field and its limits, and the settings class
 * takes both its record layout and its form from that table. After a decode, the decoder's item
 * timeline feeds the displayed row, styled by item type, and the text export, which relies on the
 * order of items within a frame. The trigger program is built from the same settings and bus
 * readers, so it needs buses that fit the current capture.
 */
#include "Ps2Plug.h"

#include <ctime>

#include "CheckResultItem.h"
#include "TwoBusCombos.h"
#include "framework/TimeText.h"
#include "platform/core/Trace.h"

using namespace ps2_ids;

namespace {

const PlugDescriptor kPs2Descriptor{
    "PS2Bus",
    "1.50",
    {"PS2", "PS2"},
    {"基于PS2传输协议，对逻辑分析仪采集回来的数据按照PS2协议进行解码。\r\n支持主机到设备和设备到主机分析。\r\n支持数据"
     "导出功能。",
     "Decodes PS2 data acquired by the logic analyzer based on the PS2 protocol.\r\nSupports host to device and "
     "device to host analysis.\r\nSupports data export."},
    DrawGuard{},
    PlugTiming::kMeasuresTime,
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
// A capture without any frame can still hold a closing idle item, so a count above zero does not
// prove that something was decoded. A complete device-to-host frame alone gives five items: frame,
// start, data, parity and stop.
constexpr size_t kRowItems = 4;  // fewer decoded items give no row

}  // namespace

// The number given to Stored is the field's place in the record, independent of the dialog order:
// rowName is 3 although its row precedes rowPosition, which is 2. The numbers 0 to 17 are each
// used once. Renumbering one would misread existing documents; the colours 12 to 14 exist only
// since version 2, hence their places behind the trigger fields.
const DeclaredSettings& CPs2Settings::Declared()
{
    using S = CPs2Settings;
    // Built once, on the first call, so the references that Fields() and Form() return into it
    // stay valid.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "ps2", kPs2SettingsVersion, 1,
            {
                GroupRow({"总线设置", "Bus Property"}),
                // The bus and position lists are filled the way the two-wire dialogs fill theirs.
                Edits(ChoiceRow({"时钟总线", "CLK"}, kClock, nullptr, {}),
                      {Stored(0, BusField("clockBus", &S::clockBus))}),
                Edits(ChoiceRow({"数据总线", "DATA"}, kData, nullptr, {}),
                      {Stored(1, BusField("dataBus", &S::dataBus))}),
                GroupRow({"虚拟总线设置", "Result Setup"}),
                Edits(TextRow({"总线名称", "Result Name"}, kName, nullptr),
                      {Stored(3, TextField("rowName", &S::rowName))}),
                Edits(PositionRow({"显示位置", "Location"}, kPosition, nullptr, {"dataBus"}, {}),
                      {Stored(2, IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition))}),
                GroupRow({"显示方式", "Displaying Format"}),
                Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                      {Stored(4, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                GroupRow({"颜色设置", "Color Setup"}),
                Edits(ColoursRow({std::begin(kColours), std::end(kColours)}, {},
                                 {{"开始位", "START"},
                                  {"数据位", "DATA"},
                                  {"校验位", "ODD"},
                                  {"结束位", "STOP"},
                                  {"应答位", "ACK"},
                                  {"主→从", "ToDev"},
                                  {"从→主", "ToHost"},
                                  {"错误包", "Error"}}),
                      {Stored(5, ColourField("startColour", &S::startColour)),
                       Stored(6, ColourField("dataColour", &S::dataColour)),
                       Stored(7, ColourField("parityColour", &S::parityColour)),
                       Stored(8, ColourField("stopColour", &S::stopColour)),
                       Stored(9, ColourField("ackColour", &S::ackColour)),
                       Stored(12, ColourField("toDeviceColour", &S::toDeviceColour).Since(2)),
                       Stored(13, ColourField("toHostColour", &S::toHostColour).Since(2)),
                       Stored(14, ColourField("errorFrameColour", &S::errorFrameColour).Since(2))}),
                GroupRow({"保存为文件", "Save To File"}),
                // The path, the browse button and the append box follow the export switch; the export
                // is set in each run, not kept in documents.
                Edits(CsvRow({"使用", "Use"}, {kExport, kExportPath, kBrowse, kAppend}, {}, "xls",
                             {"重复采样时使用", "save to file when sampling repetitively"}),
                      {Stored(15, BoolField("exportOn", &S::exportOn).Unarchived()),
                       Stored(17, TextField("exportPath", &S::exportPath).Unarchived()),
                       Stored(16, BoolField("exportAppend", &S::exportAppend).Unarchived())}),
            },
            {
                Stored(10, ChoiceField("triggerMode", &S::triggerMode, {"todevice", "tohost", "both"})),
                Stored(11, TextField("triggerData", &S::triggerData)),
            },
            SetupForm{
                {"PS2设置", "PS2Setup"},
                {},
                {
                    {{"时钟", "CLK"}, "clockBus", 1},
                    {{"数据", "DATA"}, "dataBus", 1},
                },
                nullptr,
                [](const PlugCaptureInfo* info, int language, const std::function<CComboBox&(UINT)>& combo) {
                    // The three lists are declared empty above and get their entries here, from
                    // the capture's buses.
                    FillBusCombos(info, combo(kClock), combo(kData), combo(kPosition), language);
                },
                {
                    {kClock, {kit_tips::kClockBus, kit_tips::kTyped}},
                    {kData, SameText(kit_tips::kDataBus)},
                    {kName, {kit_tips::kRowName, kit_tips::kTyped}},
                    {kPosition, SameText(kit_tips::kRowPosition)},
                    {kHex, {kit_tips::kDisplayFormat, ""}},
                    {kDecimal, {kit_tips::kDisplayFormat, ""}},
                    {kAscii, {kit_tips::kDisplayFormat, ""}},
                },
            })
            .NewerLoadAsCurrent()
            .ShortRecordsLoad();
    return declared;
}

CPs2Plug::CPs2Plug() : CKitPlug(kPs2Descriptor) { ApplySettings(); }

// Static, so it hides the kit's function instead of overriding it. The kit's own resources
// therefore have to be registered explicitly, before the trigger page's templates are added.
void CPs2Plug::RegisterResources(HINSTANCE module)
{
    CKitPlug::RegisterResources(module);
    RegisterPs2TriggerTemplates(module);
}

// The count covers the whole timeline, idle items included, not frames.
BOOL CPs2Plug::GetRows(PlugRowList* rows)
{
    if (!EnoughForRows("ps2", "items", m_decoder.items.Size(), kRowItems)) return FALSE;
    return CKitPlug::GetRows(rows);
}

// Hands out a pointer to the decoder's timeline, not a copy, so the row follows the next decode
// and must not outlive this plug-in.
std::vector<KitOutput> CPs2Plug::Outputs() const
{
    return {{true, m_settings.rowPosition, m_settings.rowName, 0, &m_decoder.items}};
}

// Ties each item type to its look. The last string names a colour field and must match a name in
// CPs2Settings::Declared().
const std::vector<ItemStyle>& CPs2Decoder::ItemStyles()
{
    auto style = [](int type, ItemShape shape, const char* name, const char* colour) {
        return ItemStyle{type, shape, SameText(name), nullptr, 8, colour};
    };
    // Parity is written out without the helper because its value, 1 or 0, selects a text from the
    // check-result names instead of being shown under a fixed caption.
    static const std::vector<ItemStyle> styles{
        style(kPs2Start, ItemShape::Text, "START", "startColour"),
        style(kPs2Data, ItemShape::NameValue, "DATA", "dataColour"),
        {kPs2Parity, ItemShape::Names, {}, nullptr, 1, "parityColour", &CheckResultNames()},
        style(kPs2Stop, ItemShape::Text, "STOP", "stopColour"),
        style(kPs2Ack, ItemShape::Text, "ACK", "ackColour"),
        style(kPs2ToDevice, ItemShape::Box, "", "toDeviceColour"),
        style(kPs2ToHost, ItemShape::Box, "", "toHostColour"),
    };
    return styles;
}

CString CPs2Plug::CsvText() const
{
    // A dated header, then a line a frame: the byte in the ToDev or the ToHost column and its time.
    char header[96];
    const std::time_t now = std::time(nullptr);
    // The expanded header takes about 35 characters, well within the buffer; strftime leaves the
    // contents unspecified when the text does not fit.
    std::strftime(header, sizeof(header), "\r\nData:\t%Y-%m-%d\tTime:\t%H:%M:%S\r\n", std::localtime(&now));
    CString text = CString(header) + "ToDev\tToHost\tTime\r\n";
    const ResultTimeline& items = m_decoder.items;
    // The bound is i + 2 < Size() because the frame's byte is read two items on: frame at i, START
    // at i + 1, DATA at i + 2. Subtracting 2 from the unsigned size instead would wrap on an empty
    // timeline.
    for (size_t i = 0; i + 2 < items.Size(); ++i) {
        const ResultItem& frame = items[i];
        if (frame.type != kPs2ToDevice && frame.type != kPs2ToHost) continue;
        const CString value = FormatItemValueAs(items[i + 2].value, 0, m_settings.displayFormat);  // its DATA item
        CString time;
        // Sample position over sample rate gives seconds from the capture's first sample: 2500 at
        // 1 MHz is 0.0025 s.
        FormatTime(static_cast<double>(frame.start) / Context().sampleRate, &time);
        // Both forms put two tabs before the time, so it stays in the third column whichever
        // direction the byte went.
        text += (frame.type == kPs2ToDevice ? value + "\t\t" : "\t" + value + "\t") + time + "\r\n";
    }
    return text;
}

// Succeeds only when both buses fit this capture and the typed byte is accepted; otherwise the
// reason is reported and no program is returned.
BOOL CPs2Plug::BuildTriggerProgram(CString* text)
{
    CString why;
    // The index test comes first, so an unset clock bus is refused before its width is looked up.
    const bool loaded = m_decoder.clock.busIndex >= 0 && CheckBusWidth(m_decoder.clock, 1, Context()) &&
                        CheckBusWidth(m_decoder.data, 1, Context());
    if (!loaded)
        why = InLanguage(m_language, "CLK和DATA总线不是本次采集中的单通道总线：请先确认设置并分析一次采集数据。",
                         "The CLK and DATA buses are not one channel each of this capture: confirm the settings and "
                         "analyse a capture first.");
    // Skipped when the buses do not fit, which keeps the message set above; otherwise the builder
    // fills in its own reason on refusal.
    if (loaded && BuildPs2TriggerProgram(m_settings, m_decoder.clock, m_decoder.data, text, &why, m_language))
        return TRUE;
    text->Empty();
    RefuseTrigger("ps2", why);  // the program shows it and keeps the page open
    return FALSE;
}

VYN_PLUG_ENTRY(CPs2Plug)
