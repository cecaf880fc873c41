/*
 * Joins the Modbus decoder to the plug-in framework: it declares the settings with their form,
 * describes the output rows and their looks, and turns decoded characters into CSV text. The
 * decoder keeps a character and a frame timeline for each of its two lines. Outputs hands out
 * pointers to these four, RowItemStyles tells frame rows from character rows by the same pointers,
 * and CsvText walks the character timelines, so it has data only after a decode has filled them.
 * Name, style and settings tables are built at first use and then shared.
 */
#include "ModBusPlug.h"

#include "CheckResultItem.h"
#include "UartSettingsFields.h"
#include "framework/DataBusEntries.h"
#include "framework/TimeText.h"

using namespace modbus_ids;

namespace {

// The titles over the request and response rows' bus, name and position lists.
const std::vector<LanguageText> kLineTitles{
    {"总线名称", "Bus Name"}, {"名称", "Name"}, {"显示位置", "Display Position"}};

const PlugDescriptor kModBusDescriptor{
    "MODBUS",
    "4.0",
    {"MODBUS协议分析", "MODBUS Protocol Analysis"},
    {"针对MODBUS协议在串行链路上的实现开发的MODBUS解码插件,物理接口是RS232或RS485、传输模式RTU或ASCII。",
     "The Modbus Protocol Analysis plug-in is aimed for the Modbus protocol implementations on serial data link "
     "layer. The interface on physical layer can be set to RS232, RS422 or RS485, and the available transmission "
     "mode is RTU or ASCII."},
    DrawGuard{},
    PlugTiming::kMeasuresTime,
};

// Upper bound of both row position fields, one past the highest bus index: were that index 15, the
// bound would be 16.
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
// Frame rows carry these fixed names, while the character rows take theirs from the settings.
const char* const kRequestFrameRow = "ModeBusREQ";
const char* const kResponseFrameRow = "ModeBusRSP";
constexpr int kExceptionFlag = 128;  // an answer's function code with this bit reports an exception

}  // namespace

// Pairs each function code with its display text, for the frame row's function item. The decoder
// passes the function byte on unmasked, so plain codes and codes with the exception bit each need
// an entry of their own. The list is static because the frame styles keep a pointer to it.
const std::vector<EnumEntry>& ModBusFunctionNames()
{
    static const std::vector<EnumEntry> names = [] {
        // The position in the table is the function code, so an entry put in the middle would
        // rename all codes after it. Entry 0 also appears for an ASCII frame whose function
        // characters are not both '0'-'9' or 'A'-'F', since ModBusHexPairValue gives 0 for these.
        const char* const table[] = {
            "Error Function Code", "读取线圈状态", "读取输入状态", "读取保持寄存器",
            "读取输入寄存器",      "强置单线圈",   "预置单寄存器", "读取异常状态",
            "回送诊断校验",        "编程",         "探询",         "读取事件计数",
            "读取通信事件记录",    "编程",         "探询",         "强置多线圈",
            "预置多寄存器",        "报告从机标识", "编程",         "重置通信链路",
            "读取通用参数",        "写入通用参数",
        };
        std::vector<EnumEntry> list;
        for (int code = 0; code < static_cast<int>(std::size(table)); ++code)
            list.push_back({code, table[code]});
        // The same 22 texts again for codes 128 to 149: function byte 131 is 128 + 3 and gets the
        // prefix followed by the text of code 3. The prefix has to be a CString, as two character
        // pointers cannot be added.
        for (int code = 0; code < static_cast<int>(std::size(table)); ++code)
            list.push_back({kExceptionFlag + code, CString("异常回应:") + table[code]});
        return list;
    }();
    return names;
}

const DeclaredSettings& CModBusSettings::Declared()
{
    using S = CModBusSettings;
    // Rows stand in form order, but the numbers given to Stored do not follow it: crcColour has 17
    // yet comes after endColour with 21. Moving a row on the form therefore leaves its number
    // alone. In the parity, mode and display format rows, the labels and the stored words are
    // parallel lists, so a new choice takes the same place in both. The colour field names are
    // repeated as text in RowItemStyles, and the bus and use field names in the SetupForm below; a
    // rename must reach those too.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "modbus", kModBusSettingsVersion, 1,
            {
                GroupRow({"总线设置", "Bus Setup"}),
                Edits(ListNumberRow({"波特率", "Bate Rate"}, kBaudRate, nullptr,
                                    {SameText("1200"), SameText("2400"), SameText("4800"), SameText("9600"),
                                     SameText("19200"), SameText("38400"), SameText("57600"), SameText("115200")}),
                      {UartBaudRate<S>()}),
                Edits(ChoiceRow({"校验", "Parity"}, kParity, nullptr,
                                {SameText("None"), SameText("Even"), SameText("Odd")}),
                      {Stored(9, ChoiceField("parity", &S::parity, {"none", "even", "odd"}))}),
                Edits(RadioRow({"传输模式", "Transmission Mode"}, {kRtu, kAscii}, nullptr,
                               {SameText("RTU"), SameText("ASCII")}),
                      {Stored(10, ChoiceField("mode", &S::mode, {"rtu", "ascii"}))}),
                GroupRow({"查询总线", "Search Bus"}),
                Edits(WithDataBusEntries(WithColumnTitles(
                          OutputRow({"使用", "Use"},
                                    {kRequestUsed, kRequestBus, kRequestName, kRequestPosition, kRequestColour}, {}),
                          kLineTitles)),
                      {Stored(6, BoolField("useRequest", &S::useRequest)),
                       Stored(0, BusField("requestBus", &S::requestBus)),
                       Stored(4, TextField("requestName", &S::requestName)),
                       Stored(2, IntField("requestPosition", &S::requestPosition, 0, kMaxRowPosition)),
                       Stored(12, ColourField("requestColour", &S::requestColour))}),
                GroupRow({"回应总线", "Response Bus"}),
                Edits(
                    WithDataBusEntries(WithColumnTitles(
                        OutputRow({"使用", "Use"},
                                  {kResponseUsed, kResponseBus, kResponseName, kResponsePosition, kResponseColour}, {}),
                        kLineTitles)),
                    {Stored(7, BoolField("useResponse", &S::useResponse)),
                     Stored(1, BusField("responseBus", &S::responseBus)),
                     Stored(5, TextField("responseName", &S::responseName)),
                     Stored(3, IntField("responsePosition", &S::responsePosition, 0, kMaxRowPosition)),
                     Stored(13, ColourField("responseColour", &S::responseColour))}),
                GroupRow({"颜色设置", "Color Setup"}),
                Edits(ColoursRow({{"地址", "Address"},
                                  {"功能码", "Function Code"},
                                  {"PDU数据", "PDU Data"},
                                  {"包数据", "Packet Data"}},
                                 {kColours[0], kColours[1], kColours[2], kColours[3]}, {}),
                      {Stored(14, ColourField("addressColour", &S::addressColour)),
                       Stored(15, ColourField("functionColour", &S::functionColour)),
                       Stored(16, ColourField("pduColour", &S::pduColour)),
                       Stored(18, ColourField("frameColour", &S::frameColour))}),
                Edits(ColoursRow({{"起始", "Start"}, SameText("LRC"), {"结束", "End"}, SameText("CRC")},
                                 {kColours[4], kColours[5], kColours[6], kColours[7]}, {}),
                      {Stored(19, ColourField("startColour", &S::startColour)),
                       Stored(20, ColourField("lrcColour", &S::lrcColour)),
                       Stored(21, ColourField("endColour", &S::endColour)),
                       Stored(17, ColourField("crcColour", &S::crcColour))}),
                GroupRow({"显示方式", "Display Mode"}),
                Edits(DisplayFormatRow({kHex, kDecimal, kCharacter}, nullptr, {"显示格式", "Display"},
                                       {{"十六进制", "Hex Base"}, {"十进制", "Decimal Base"}, {"字符", "Character"}}),
                      {Stored(11, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                GroupRow({"存储", "Save"}),
                Edits(CsvRow({"保存", "Save"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(22, BoolField("saveCsv", &S::saveCsv).Since(2)),
                       Stored(23, TextField("csvPath", &S::csvPath).Since(2))}),
            },
            {},
            SetupForm{
                {"ModBus设置", "ModBus Setup"},
                {},
                {
                    {{"查询总线", "request"}, "requestBus", 1, "useRequest"},
                    {{"回应总线", "response"}, "responseBus", 1, "useResponse"},
                },
                CheckBaudRate<S>,
            })
            // Later versions hold these fields first: they load as this one.
            .NewerLoadAsCurrent();
    return declared;
}

// The call stands in the body because the settings and decoder members exist only once the base
// class and the members are constructed.
CModBusPlug::CModBusPlug() : CKitPlug(kModBusDescriptor) { ApplySettings(); }

void CModBusPlug::OnSettingsConfirmed()
{
    CKitPlug::OnSettingsConfirmed();
    // Comes after the base call, so it tests the path as that call leaves it. An empty path is
    // filled whether or not saving is switched on.
    if (m_settings.csvPath.IsEmpty()) m_settings.csvPath = CModBusSettings::DefaultCsvPath();
}

std::vector<KitOutput> CModBusPlug::Outputs() const
{
    const CModBusSettings& s = m_settings;
    const auto& request = m_decoder.lines[0];
    const auto& response = m_decoder.lines[1];
    const COLORREF requestColour = static_cast<COLORREF>(s.requestColour);
    const COLORREF responseColour = static_cast<COLORREF>(s.responseColour);
    // There are four entries whatever is in use; a line that is off only has its first value
    // false. A line's character and frame rows share position and colour. The timeline pointers
    // lead into the decoder's own array, so they stay good across decodes, which clear the
    // timelines in place, but not beyond the life of this plug-in object.
    return {
        {s.useRequest != 0, s.requestPosition, s.requestName, requestColour, &request.characters},
        {s.useRequest != 0, s.requestPosition, kRequestFrameRow, requestColour, &request.frames},
        {s.useResponse != 0, s.responsePosition, s.responseName, responseColour, &response.characters},
        {s.useResponse != 0, s.responsePosition, kResponseFrameRow, responseColour, &response.frames},
    };
}

// Looks of the character row's items. The parity item's value is a check result, not the received
// bit, so its text comes from the shared check result names.
const std::vector<ItemStyle>& CModBusDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{
        {kModBusBegin, ItemShape::Text, SameText("BEGIN")},
        {kModBusData, ItemShape::Value},
        {kModBusParity, ItemShape::Enum, {}, nullptr, 1, nullptr, &CheckResultNames()},
        {kModBusEnd, ItemShape::Text, SameText("END")},
    };
    return styles;
}

// Character and frame items number their types separately and the numbers overlap: 1 is
// kModBusBegin in one row and kModBusAddress in the other. The list must therefore be picked by
// row before a type is looked up in it.
const std::vector<ItemStyle>& CModBusPlug::RowItemStyles(const KitOutput& output) const
{
    // The CRC has 16 where the other values have 8, because it joins two received characters: 197
    // and 205 make 197 * 256 + 205 = 50637.
    static const std::vector<ItemStyle> frameStyles{
        {kModBusFrame, ItemShape::Box, {}, nullptr, 8, "frameColour"},
        {kModBusAddress, ItemShape::NameValue, SameText("Addr"), nullptr, 8, "addressColour", nullptr, true},
        {kModBusFunction, ItemShape::Enum, {}, nullptr, 8, "functionColour", &ModBusFunctionNames(), true},
        {kModBusPdu, ItemShape::Text, SameText("PDU Data"), nullptr, 8, "pduColour", nullptr, true},
        {kModBusCrc, ItemShape::NameValue, SameText("CRC"), nullptr, 16, "crcColour", nullptr, true},
        {kModBusStart, ItemShape::Text, SameText("Start"), nullptr, 8, "startColour", nullptr, true},
        {kModBusStop, ItemShape::Text, SameText("End"), nullptr, 8, "endColour", nullptr, true},
        {kModBusLrc, ItemShape::NameValue, SameText("LRC"), nullptr, 8, "lrcColour", nullptr, true},
    };
    // Compares addresses, not contents, so a row showing a copy of a frame timeline would get the
    // character styles.
    const bool frameRow =
        output.timeline == &m_decoder.lines[0].frames || output.timeline == &m_decoder.lines[1].frames;
    return frameRow ? frameStyles : ItemStyles();
}

CString CModBusPlug::ExportPath(const CString& path) { return WithCsvExtension(path); }

// Builds one title line, then for each line in use its name and a row per character. After a
// decode refused for its baud rate the timelines are empty, as Decode clears them first, and only
// the title and names remain.
CString CModBusPlug::CsvText() const
{
    CString text = "Time,Data\r\n";
    const bool used[] = {m_settings.useRequest != 0, m_settings.useResponse != 0};
    const CString names[] = {m_settings.requestName, m_settings.responseName};
    for (size_t k = 0; k < 2; ++k) {
        if (!used[k]) continue;
        text += names[k] + "\r\n";
        CString time;
        bool started = false;  // a start bit whose data item is still to come
        for (const ResultItem& item : m_decoder.lines[k].characters) {
            if (item.type == kModBusBegin) {
                // The time is that of the start bit's beginning, held until the data item arrives.
                // Sample 2000 at 1,000,000 samples a second gives 0.002 s.
                FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
                started = true;
            } else if (item.type == kModBusData && started) {
                // Parity items are passed over, so a character whose parity check failed is
                // written like the others. Clearing the flag afterwards keeps it to one row per
                // start bit.
                text += time + "," + FormatItemValueAs(item.value, 8, m_settings.displayFormat) + "\r\n";
                started = false;
            }
        }
        // The blank line closes the request part even when no response part follows; with the
        // request line unused, the continue above skips it.
        if (k == 0) text += "\r\n";
    }
    return text;
}

VYN_PLUG_ENTRY(CModBusPlug)
