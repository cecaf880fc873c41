/*
 * Joins the DigRF decoder to the plug-in kit. One table declares the settings record together with
 * the dialog rows that edit it, and the plug-in turns decoded items into rows, labels, colours and
 * CSV text. Outputs() is the hub: it pairs the decoder's timelines with names and positions, and
 * both drawing and listing find their row through it. Decode type and packet kind decide whether
 * there is a Q row beside the main one. Trigger building passes the settings and the decoder's bus
 * readers on and keeps the reason when it is refused.
 */
#include "DigRfPlug.h"

#include "framework/TimeText.h"

using namespace digrf_ids;

namespace {

const PlugDescriptor kDigRfDescriptor{
    "DIG_RF",
    "1.00",
    {"DigRF总线分析", "DigRF Bus Analysis"},
    {"基于DigRF总线协议，对逻辑分析仪采集回来的数据DigRF协议对数据进行分析解码。",
     "The DigRF Bus analysis plug-in can decode the acquired data based on DigRF Bus specification.It supports four "
     "transmission modes of DigRF Bus and the variant length DigRF data frame."},
    {10, 1},  // views of fewer than 10 samples or without a pixel column show no items
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus
constexpr int kAddressBits = 7;                         // the width the address is shown in
constexpr int kWordBits = 16;                           // ... and every other field

}  // namespace

namespace {

// Gives a row's caption a control id, by which the relabels of DecodeTypeRow() can find it.
SetupRow Labelled(SetupRow row, UINT labelId)
{
    row.labelId = labelId;
    return row;
}

// Ctrl decodes control frames (address, R/W, data, wait); RxTx decodes IQ packets.
SetupRow DecodeTypeRow()
{
    SetupRow row = RadioRow({"解码类型", "Decode type"}, {kCtrlDecode, kRxTxDecode}, nullptr,
                            {{"Ctrl解码", "CtrlDecode"}, {"RxTx解码", "RxTxDecode"}});
    // Each entry lists the controls that have no meaning in that decode type. The display name is
    // not among them because it depends on the packet kind too; NameUnused() covers it.
    row.disables = {
        {kDigRfCtrl, {kPacketKind, kTriggerEdge, kIColour, kQColour, kSpareColour, kTxDataColour}},
        {kDigRfRxTx, {kAddressLength, kReadWriteColour, kAddressColour, kDataColour, kWaitColour}},
    };
    // The enable and clock captions change with the decode type. The ids are the ones Labelled()
    // puts on the two bus rows.
    row.relabels = {
        {kDigRfCtrl, kEnableLabel, {"控制使能", "CtrlEn"}},
        {kDigRfCtrl, kClockLabel, {"控制时钟", "CtrlClk"}},
        {kDigRfRxTx, kEnableLabel, {"Rxtx使能", "RxtxEn"}},
        {kDigRfRxTx, kClockLabel, {"系统时钟", "SysClk"}},
    };
    return row;
}

SetupRow MainRow()
{
    // The control ids stand in the same order as the settings paired with this row in Declared():
    // none, data bus, display name, position, colour. Change both lists together.
    SetupRow row = OutputRow({0, kDataBus, kDisplayName, kPosition, kDataColour}, {});
    row.nameFollowsBus = true;
    return row;
}

// The received kinds name their rows I and Q: the display name is for the others.
bool NameUnused(const void* record)
{
    // The record must be a CDigRfSettings. The comparison relies on the received kinds being the
    // last ones in DigRfPacketKind, and must agree with CDigRfPlug::ReceivesIq().
    const auto& s = *static_cast<const CDigRfSettings*>(record);
    return s.decodeType == kDigRfRxTx && s.packetKind >= kDigRfRxX1;
}

}  // namespace

// The number in Stored() is independent of where a row stands on the form: 0 to 23 are each used
// once, and the fields marked Unarchived() have 21 to 23. Keep the numbers when rows are moved.
// The names in each ChoiceField stand in the order of its enum, so "rxx1", third in its list, is
// kDigRfRxX1 with value 2.
const DeclaredSettings& CDigRfSettings::Declared()
{
    using S = CDigRfSettings;
    // Records of any version up to 1 load: the plug-in never looked at the number. Later versions
    // hold these fields first: they load as this one.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "digrf", kDigRfSettingsVersion, INT_MIN,
            {
                GroupRow({"DigRF总线信号设置", "DigRF Bus Property"}),
                Edits(Labelled(BusRow({"控制使能", "CtrlEn"}, kEnable, nullptr), kEnableLabel),
                      {Stored(0, BusField("enableBus", &S::enableBus))}),
                Edits(Labelled(BusRow({"控制时钟", "CtrlClk"}, kClock, nullptr), kClockLabel),
                      {Stored(1, BusField("clockBus", &S::clockBus))}),
                Edits(DecodeTypeRow(), {Stored(13, ChoiceField("decodeType", &S::decodeType, {"ctrl", "rxtx"}))}),
                Edits(NumberRow({"地址长度", "Address bits"}, kAddressLength, nullptr, 1, kDigRfMaxAddressLength),
                      {Stored(14, IntField("addressLength", &S::addressLength, 1, kDigRfMaxAddressLength))}),
                Edits(ChoiceRow({"IQ包类型", "IQ packet"}, kPacketKind, nullptr,
                                {SameText("Tx Stream"), SameText("Tx Block"), SameText("Rx X1"), SameText("Rx X2"),
                                 SameText("Rx 16")}),
                      {Stored(12, ChoiceField("packetKind", &S::packetKind,
                                              {"txstream", "txblock", "rxx1", "rxx2", "rx16"}))}),
                Edits(ChoiceRow({"采样边沿", "Sampling edge"}, kTriggerEdge, nullptr,
                                {{"上升沿", "Rising edge"}, {"下降沿", "Falling edge"}}),
                      {Stored(21, ChoiceField("triggerEdge", &S::triggerEdge, {"rising", "falling"}).Unarchived())}),
                GroupRow({"DigRF虚拟总线设置", "DigRF Analysis Result Setup"}),
                Edits(MainRow(), {NoSetting(), Stored(2, BusField("dataBus", &S::dataBus)),
                                  Stored(4, TextField("displayName", &S::displayName)),
                                  Stored(3, IntField("firstPosition", &S::firstPosition, 0, kMaxRowPosition)),
                                  Stored(6, ColourField("dataColour", &S::dataColour))}),
                Edits(ColoursRow({SameText("R/W"), SameText("ADDR"), SameText("Wait")},
                                 {kReadWriteColour, kAddressColour, kWaitColour}, {}),
                      {Stored(11, ColourField("readWriteColour", &S::readWriteColour)),
                       Stored(8, ColourField("addressColour", &S::addressColour)),
                       Stored(10, ColourField("waitColour", &S::waitColour))}),
                Edits(ColoursRow({SameText("I"), SameText("Q"), {"备用", "Spare"}, SameText("TxDATA")},
                                 {kIColour, kQColour, kSpareColour, kTxDataColour}, {}),
                      {Stored(7, ColourField("iColour", &S::iColour)), Stored(9, ColourField("qColour", &S::qColour)),
                       Stored(22, ColourField("spareColour", &S::spareColour).Unarchived()),
                       Stored(23, ColourField("txDataColour", &S::txDataColour).Unarchived())}),
                Edits(CsvRow({"保存为CSV文件", "Save as CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                      {Stored(15, BoolField("saveCsv", &S::saveCsv)), Stored(16, TextField("csvPath", &S::csvPath))}),
                Edits(RadioRow({"显示格式", "Display format"}, {kBinary, kDecimal, kHex}, nullptr,
                               {{"二进制", "Binary"}, {"十进制", "Decimalist "}, {"十六进制", "Hex"}}),
                      {Stored(5, ChoiceField("displayFormat", &S::displayFormat, {"binary", "decimal", "hex"}))}),
            },
            {
                Stored(17, ChoiceField("triggerSignal", &S::triggerSignal, {"miso", "data"})),
                Stored(18, TextField("triggerText", &S::triggerText)),
                Stored(19, BoolField("frameTriggerOn", &S::frameTriggerOn)),
                Stored(20, IntField("frameNumber", &S::frameNumber, INT_MIN, INT_MAX)),  // the builder clamps it
            },
            SetupForm{
                {"DigRF总线协议设定", "DigRF_Bus_Protocol_Set"},
                {},
                {
                    {{"控制使能", "enable"}, "enableBus", 1},
                    {{"控制时钟", "clock"}, "clockBus", 1},
                    {{"数据", "data"}, "dataBus", 1},
                },
                nullptr,
                nullptr,
                {},
                {{NameUnused, {kDisplayName}}},
            })
            .NewerLoadAsCurrent();
    // Fields() and Form() return references into this object, which the static storage keeps alive
    // after the call.
    return declared;
}

// For value 42 and 7 bits the results are "0101010", "42 " and "0x2A". A format that is neither
// decimal nor hex gives binary.
CString FormatDigRfValue(int value, int bits, int format)
{
    CString text;
    if (format == kDigRfDecimal) {
        // The trailing space is part of the drawn label; ListItems() and CsvText() trim it off.
        text.Format("%d ", value);
    } else if (format == kDigRfHex) {
        // Without a width the number is written unpadded. With one, the digit count is rounded up:
        // 7 bits give (7 + 3) / 4 = 2 digits, 16 bits give 4. A larger value still shows in full,
        // as the width is a minimum.
        if (bits == 0)
            text.Format("0x%X", static_cast<unsigned>(value));
        else
            text.Format("0x%0*X", (bits + 3) / 4, static_cast<unsigned>(value));
    } else {
        // Writes exactly the given number of low bits, highest first; zero bits give an empty
        // text.
        for (int bit = bits - 1; bit >= 0; --bit)
            text += ((value >> bit) & 1) ? '1' : '0';
    }
    return text;
}

// The base gets the Chinese trigger page id; ShowTrigger() chooses between the two languages
// itself. ApplySettings() runs in the body, when the settings and the decoder have been
// constructed.
CDigRfPlug::CDigRfPlug() : CKitPlug(kDigRfDescriptor, kDigRfSetupDialog, kDigRfTriggerChinese) { ApplySettings(); }

void CDigRfPlug::RegisterResources(HINSTANCE module)
{
    // The form and the fields come from the same Declared() table, so the dialog and the record
    // cannot drift apart.
    RegisterSetupForm(module, kDigRfSetupDialog, CDigRfSettings::Form(), CDigRfSettings::Fields());
    CDigRfTriggerDlg::RegisterTemplates(module);
}

bool CDigRfPlug::ReceivesIq() const
{
    // Relies on the enum order: kinds 2 to 4 are the received ones. The decode type is tested as
    // well because packetKind keeps its value while control frames are decoded.
    return m_settings.decodeType == kDigRfRxTx && m_settings.packetKind >= kDigRfRxX1;
}

int CDigRfPlug::SecondPosition() const
{
    // In the other received kinds both words arrive on the data line, so the Q row shares the main
    // row's position.
    if (m_settings.packetKind != kDigRfRxX2) return m_settings.firstPosition;
    // Where the main row sits by its data bus, the Q row sits by the enable line that carries it.
    const bool after = m_settings.firstPosition != m_settings.dataBus;
    // With the default buses and firstPosition 2, the main row is not at data bus 0 and counts as
    // after it, so the Q row goes to 2 + 1 = 3. With firstPosition 0 it goes to 2, before the
    // enable bus.
    return m_settings.enableBus + (after ? 1 : 0);
}

// The list is built afresh from the current settings on each call. Its order is the row order,
// main first and Q second, as in CDigRfDecoder::OutputTimeline(). The timeline pointers refer to
// the decoder's own members, so they stay valid as long as the plug-in does.
std::vector<KitOutput> CDigRfPlug::Outputs() const
{
    std::vector<KitOutput> outputs;
    KitOutput main;
    main.used = true;
    main.position = m_settings.firstPosition;
    main.name = ReceivesIq() ? CString("I") : m_settings.displayName;
    main.colour = static_cast<COLORREF>(m_settings.dataColour);
    main.timeline = &m_decoder.mainItems;
    outputs.push_back(main);
    if (ReceivesIq()) {
        // Starts from a copy of the main row, so whatever is not replaced below, such as the used
        // mark, is the same for both rows.
        KitOutput q = main;
        q.position = SecondPosition();
        q.name = "Q";
        q.colour = static_cast<COLORREF>(m_settings.qColour);
        q.timeline = &m_decoder.qItems;
        outputs.push_back(q);
    }
    return outputs;
}

// The last text in an entry is the declared name of a colour setting and must match it letter for
// letter. DrawRow() and ListItems() take their captions from Label(), so a changed caption has to
// be changed there too.
const std::vector<ItemStyle>& CDigRfDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{
        {kDigRfReadWriteItem, ItemShape::Value, {}, nullptr, 1, "readWriteColour"},
        {kDigRfAddressItem, ItemShape::NameValue, SameText("ADDR"), nullptr, kAddressBits, "addressColour"},
        {kDigRfWaitItem, ItemShape::Text, SameText("Wait"), nullptr, 0, "waitColour"},
        {kDigRfDataItem, ItemShape::NameValue, SameText("DATA"), nullptr, kWordBits, "dataColour"},
        {kDigRfTxItem, ItemShape::NameValue, SameText("TxDATA"), nullptr, kWordBits},
        {kDigRfIItem, ItemShape::NameValue, SameText("I"), nullptr, kWordBits, "iColour"},
        {kDigRfQItem, ItemShape::NameValue, SameText("Q"), nullptr, kWordBits, "qColour"},
    };
    return styles;
}

// The read/write bit and the wait read the same in each display format. Other fields are padded to
// the fixed display width rather than the number of bits received: a Tx word of 5 shows in binary
// as TxDATA:0000000000000101.
CString CDigRfPlug::Label(const ResultItem& item) const
{
    const int format = m_settings.displayFormat;
    switch (item.type) {
    case kDigRfReadWriteItem: return item.value == 1 ? "Read" : "Write";
    case kDigRfAddressItem: return "ADDR:" + FormatDigRfValue(item.value, kAddressBits, format);
    case kDigRfWaitItem: return "Wait";
    case kDigRfDataItem: return "DATA:" + FormatDigRfValue(item.value, kWordBits, format);
    case kDigRfTxItem: return "TxDATA:" + FormatDigRfValue(item.value, kWordBits, format);
    case kDigRfIItem: return "I:" + FormatDigRfValue(item.value, kWordBits, format);
    case kDigRfQItem: return "Q:" + FormatDigRfValue(item.value, kWordBits, format);
    default: return CString();
    }
}

// The settings hold colours as plain ints in COLORREF layout, with red in the low byte, so the
// default waitColour of 255 is pure red. Data items and types without a case of their own take the
// data colour.
COLORREF CDigRfPlug::Colour(int type) const
{
    const CDigRfSettings& s = m_settings;
    switch (type) {
    case kDigRfReadWriteItem: return static_cast<COLORREF>(s.readWriteColour);
    case kDigRfAddressItem: return static_cast<COLORREF>(s.addressColour);
    case kDigRfWaitItem: return static_cast<COLORREF>(s.waitColour);
    case kDigRfTxItem: return static_cast<COLORREF>(s.txDataColour);
    case kDigRfIItem: return static_cast<COLORREF>(s.iColour);
    case kDigRfQItem: return static_cast<COLORREF>(s.qColour);
    default: return static_cast<COLORREF>(s.dataColour);
    }
}

int CDigRfPlug::DrawRow(const DrawArea& area, int row)
{
    // This list must live to the end of the method, since the output found below points into it.
    const std::vector<KitOutput> outputs = Outputs();
    const KitOutput* output = OutputForRow(outputs, row);
    // A row number past the last output draws nothing, and 0 reports that.
    if (output == nullptr) return 0;
    const ResultTimeline& items = *output->timeline;
    // Fields side by side, no frame items: each labelled in the plug-in's own value format.
    DrawFramedRow(MakeDrawContext(area, m_settings.displayFormat), items, {},
                  [this, &items](const DrawContext& view, size_t i) {
                      const ResultItem item = items[i];
                      DrawLabelledItem(view, item.start, item.end, Colour(item.type), Label(item));
                      // Tells the caller which item to draw next; each item is drawn by itself, so
                      // it is the following one.
                      return i + 1;
                  });
    return 1;
}

LONGLONG CDigRfPlug::ListItems(PlugItemSink sink, void* context)
{
    const std::vector<KitOutput> outputs = Outputs();
    LONGLONG count = 0;
    // Rows are numbered from 0, and the loop ends when OutputForRow() finds none for the number.
    // Without a Q row that is at row 1.
    for (int row = 0; const KitOutput* output = OutputForRow(outputs, row); ++row) {
        for (const ResultItem& item : *output->timeline) {
            // Idle fillers are neither passed on nor counted, so the result equals the number of
            // calls to the sink.
            if (item.type == kIdleItemType) continue;
            sink(context, row, item.type, item.value, item.start, item.end, Label(item).Trim());
            ++count;
        }
    }
    return count;
}

CString CDigRfPlug::CsvText() const
{
    // Without a known sample rate one sample counts as one second, which also avoids a division by
    // zero.
    const double rate = m_context.sampleRate > 0 ? m_context.sampleRate : 1.0;
    auto time = [rate](LONGLONG samples) {
        CString text;
        FormatTime(static_cast<double>(samples) / rate, &text);
        return text;
    };
    // Trims the space that decimal values end in, so it does not get into the CSV cells.
    auto value = [this](int v, int bits) { return FormatDigRfValue(v, bits, m_settings.displayFormat).Trim(); };
    const ResultTimeline& main = m_decoder.mainItems;
    const ResultTimeline& q = m_decoder.qItems;
    CString text;
    if (m_settings.decodeType == kDigRfCtrl) {
        text = "Begin,Addr,Data\r\n";
        // One line of text is made from two items: the address item writes the time and address,
        // and the data item adds its value and ends the line. This relies on the decoder emitting
        // whole frames, with the address before the data. Read/write and wait items add nothing.
        for (const ResultItem& item : main) {
            if (item.type == kDigRfAddressItem) text += time(item.start) + "," + value(item.value, kAddressBits);
            if (item.type == kDigRfDataItem) text += "," + value(item.value, kWordBits) + "\n";
        }
    } else if (ReceivesIq()) {
        text = "Begin,Last,I,Q\r\n";
        for (size_t i = 0; i < main.Size(); ++i) {
            const ResultItem& item = main[i];
            if (item.type != kDigRfIItem) continue;
            // The "Last" column is a duration, not an end time: an item from sample 100 to 164
            // gives 64 samples, or 64 microseconds at 1 MHz.
            text += time(item.start) + "," + time(item.end - item.start) + "," + value(item.value, kWordBits);
            if (i < q.Size() && q[i].type == kDigRfQItem) text += "," + value(q[i].value, kWordBits) + "\n";
        }
    } else {
        text = "Begin,Last,Data\r\n";
        for (const ResultItem& item : main)
            if (item.type == kDigRfTxItem)
                text +=
                    time(item.start) + "," + time(item.end - item.start) + "," + value(item.value, kWordBits) + "\n";
    }
    // Ends the text with an empty line; with no matching items that leaves the header and this
    // line.
    return text + "\r\n";
}

CWnd* CDigRfPlug::ShowTrigger(const PlugCaptureInfo*, CWnd* parent)
{
    // The page's ids are not the framework's pair (2993 Chinese, 2991 English).
    CResourceScope scope(AfxGetInstanceHandle());
    CDigRfTriggerDlg& page = GetTriggerDlg();
    // The page object is reused between calls, and an MFC dialog that still has a window cannot be
    // created again. Destroying it first also lets the page follow a change of language.
    if (page.GetSafeHwnd() != nullptr) page.DestroyWindow();
    const UINT id = page.Language() == kPlugLanguageChinese ? kDigRfTriggerChinese : kDigRfTriggerEnglish;
    // A failed creation gives the caller a null pointer instead of a page without a window.
    if (!page.Create(id, parent, AfxGetResourceHandle())) return nullptr;
    return &page;
}

BOOL CDigRfPlug::BuildTriggerProgram(CString* text)
{
    CString why;
    // The bus readers come from the decoder, so the trigger refers to the same lines as the
    // decoding does.
    if (BuildDigRfCommand(m_settings, m_decoder.clock, m_decoder.enable, m_decoder.data, text, &why, Language()))
        return TRUE;
    // The reason is kept for later because the return value can say no more than that the build
    // was refused.
    KeepTriggerRefusal(why);
    return FALSE;
}

int CDigRfPlug::BuildTriggerRecords(BYTE* table)
{
    CString why;
    const int count = BuildDigRfTriggerRecords(m_settings, m_decoder.clock, m_decoder.enable, m_decoder.data, table,
                                               &why, Language());
    // A count of 0 means refusal here, as FALSE does in BuildTriggerProgram(), and the reason is
    // kept in the same way.
    if (count == 0) KeepTriggerRefusal(why);
    return count;
}

VYN_PLUG_ENTRY(CDigRfPlug)
