/*
 * Joins the PROFIBUS decoder to the plug-in kit: it declares the settings and their dialog,
 * refuses analysis while an asynchronous rate is unknown, and hands the decoder's two timelines
 * over as display rows. The settings declared here carry the transmission choice, which decides
 * both whether a rate is needed and which item styles the physical row takes. The data-link row is
 * drawn in two passes, a coloured box for each visible telegram and then the kit's fields on top.
 * Row order is shared knowledge: the physical layer is output 0 and the data link output 1, here
 * as in CProfiDecoder::OutputTimeline.
 */
#include "ProfiPlug.h"

#include "CheckResultItem.h"
#include "OneLineFrameForm.h"

using namespace profi_ids;

namespace {

const PlugDescriptor kProfiDescriptor{
    "PROFIBUS",
    "1.0",
    SameText("PROFIBUS"),
    {"基于PROFIBUS传输协议，对逻辑分析仪采集回来的数据按照PROFIBUS协议进行解码",
     "This Plug_in can decode acquired data base on standard PROFI bus Specifications"},
    DrawGuard{},
    PlugTiming::kMeasuresTime,
};

// Upper limit of both position settings, one past the highest bus index.
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
constexpr size_t kMinPhlItems = 4;  // fewer: nothing decoded
// In bits per second. The rate row takes both its labels and its values from this list, so the two
// stay in step. ShowSetup offers the first entry when no rate is known, so the list must not be
// empty.
const std::vector<int> kRates{9600, 19200, 31250, 93750, 187500, 500000, 1500000, 3000000, 6000000, 12000000};

// The strings are formatted once, on the first call, and kept in a static list. The pointers taken
// from GetString therefore stay valid however long the returned items live; a local list would
// leave them dangling on return.
std::vector<LanguageText> RateTexts()
{
    static const std::vector<CString> texts = [] {
        std::vector<CString> list;
        for (int rate : kRates) {
            CString text;
            text.Format("%d", rate);
            list.push_back(text);
        }
        return list;
    }();
    std::vector<LanguageText> items;
    for (const CString& text : texts)
        items.push_back(SameText(text.GetString()));
    return items;
}

}  // namespace

// An empty string means there is nothing to object to. The synchronous layer runs at its fixed
// 31.25 kbit/s, so it passes whatever the rate holds; asynchronous with a rate of 0 gets the
// message in the plug-in's language.
CString ProfiRateProblem(const CProfiSettings& s, int language)
{
    if (s.transmission == kProfiSynchronous || s.baudRate > 0) return CString();
    return language == kPlugLanguageChinese ? "请在设置中选择传输方式和传输速率。"
                                            : "choose transmission type and rate in the settings";
}

// Built on the first call and shared from then on. Each entry ties a dialog row to the members it
// edits. The numbers given to Stored run from 0 to 20, each used once, and do not follow the order
// on the form: transmission is 10 though it comes second. Those from 10 up are the Unarchived
// ones. The rate may be 0, which stands for not yet known, and fieldColour (16) has no row on the
// form, so it is listed apart.
const DeclaredSettings& CProfiSettings::Declared()
{
    using S = CProfiSettings;
    const std::vector<LanguageText> places{{"在数据总线上面", "Before DATA Bus"}, {"在数据总线下面", "After DATA Bus"}};
    static const DeclaredSettings declared(
        "profi", kProfiSettingsVersion, kProfiSettingsVersion,
        {
            GroupRow({"总线设置", "Bus Setup"}),
            Edits(BusRow({"数据总线", "Data Bus"}, kBus, nullptr), {Stored(0, BusField("bus", &S::bus))}),
            // Not stored: the transmission, its rate and the colours below the UART's are the session's.
            Edits(
                RadioRow({"传输方式", "Transmission Type"}, {kAsynchronous, kSynchronous}, nullptr,
                         {{"异步", "Asynchronous"}, {"同步", "Synchroni"}}),
                {Stored(10,
                        ChoiceField("transmission", &S::transmission, {"asynchronous", "synchronous"}).Unarchived())}),
            Edits(ChoiceValuesRow({"传输速率", "Transmission Setup"}, kRate, nullptr, RateTexts(), kRates),
                  {Stored(11, IntField("baudRate", &S::baudRate, 0, INT_MAX).Unarchived())}),
            GroupRow({"物理层:", "Physical Layer:"}),
            Edits(TextRow({"总线名称", "Bus Name"}, kPhlName, nullptr), {Stored(2, TextField("phlName", &S::phlName))}),
            Edits(PositionRow({"显示位置", "Display Position"}, kPhlPosition, nullptr, {"bus"}, places),
                  {Stored(1, IntField("phlPosition", &S::phlPosition, 0, kMaxRowPosition))}),
            GroupRow({"链路层：", "Link Layer"}),
            Edits(TextRow({"总线名称", "Bus Name"}, kDllName, nullptr), {Stored(3, TextField("dllName", &S::dllName))}),
            Edits(PositionRow({"显示位置", "Display Position"}, kDllPosition, nullptr, {"bus"}, places),
                  {Stored(4, IntField("dllPosition", &S::dllPosition, 0, kMaxRowPosition))}),
            GroupRow({"显示方式", "Display Type"}),
            Edits(DisplayFormatRow({kHex, kDecimal, kCharacter}, nullptr, {"显示格式", "Display"},
                                   {{"十六进制", "Hex Base"}, {"十进制", "Decimal Base"}, {"字符", "Char"}}),
                  {Stored(5, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
            GroupRow({"Uart颜色设置", "Uart Color Setup"}),
            Edits(
                ColoursRow(
                    {{"开始位", "Start Bit"}, {"数据位", "Data Bit"}, {"校验位", "Parity Bit"}, {"结束位", "End Bit"}},
                    {kStartColour, kDataColour, kParityColour, kStopColour}, {}),
                {Stored(6, ColourField("startColour", &S::startColour)),
                 Stored(7, ColourField("dataColour", &S::dataColour)),
                 Stored(8, ColourField("parityColour", &S::parityColour)),
                 Stored(9, ColourField("stopColour", &S::stopColour))}),
            GroupRow({"Manchester颜色设置", "Manchester Color Setup"}),
            // One a line: the English names are too long for four a line.
            Edits(ColourRow({"前同步码", "Synchromous Bit"}, kPreambleColour, nullptr),
                  {Stored(12, ColourField("preambleColour", &S::preambleColour).Unarchived())}),
            Edits(ColourRow({"起始定界符", "Start Delimit Char"}, kDelimiterColour, nullptr),
                  {Stored(13, ColourField("delimiterColour", &S::delimiterColour).Unarchived())}),
            Edits(ColourRow({"数据单元", "Data Unit"}, kDataUnitColour, nullptr),
                  {Stored(14, ColourField("dataUnitColour", &S::dataUnitColour).Unarchived())}),
            Edits(ColourRow({"结束定界符", "End Delimit Char"}, kEndColour, nullptr),
                  {Stored(15, ColourField("endColour", &S::endColour).Unarchived())}),
            GroupRow({"链路层帧颜色设置", "Link Layer Frame Color Setup"}),
            Edits(ColoursRow({{"无数据", "No Data"},
                              {"有固定数据", "Fixed Data"},
                              {"有可变数据", "Variable Data"},
                              {"令牌", "Token"}},
                             {kNoDataColour, kFixedDataColour, kVariableDataColour, kTokenColour}, {}),
                  {Stored(17, ColourField("noDataColour", &S::noDataColour).Unarchived()),
                   Stored(18, ColourField("fixedDataColour", &S::fixedDataColour).Unarchived()),
                   Stored(19, ColourField("variableDataColour", &S::variableDataColour).Unarchived()),
                   Stored(20, ColourField("tokenColour", &S::tokenColour).Unarchived())}),
        },
        {Stored(16, ColourField("fieldColour", &S::fieldColour).Unarchived())},
        SetupForm{
            {"PROFIBUS", "PROFISetup"},
            {},
            {{{"数据总线", "data"}, "bus", 1}},
            nullptr,
            nullptr,
            {
                {kBus, SameText(kit_tips::kDataBus)},
                {kPhlName, {kit_tips::kRowName, kit_tips::kTyped}},
                {kPhlPosition, SameText(kit_tips::kRowPosition)},
                {kHex, {kit_tips::kDisplayFormat, ""}},
                {kDecimal, {kit_tips::kDisplayFormat, ""}},
                {kCharacter, {kit_tips::kDisplayFormat, ""}},
            },
        });
    return declared;
}

CProfiPlug::CProfiPlug() : CKitPlug(kProfiDescriptor) { ApplySettings(); }

// The first rate is put into the settings just for the dialog's sake. With a stored 0 the form
// opens at 9600, and Cancel puts the 0 back; if the 9600 stayed, ProfiRateProblem would let an
// analysis run at a rate nobody chose.
BOOL CProfiPlug::ShowSetup(const PlugCaptureInfo* info)
{
    // No rate yet (a plug-in read from a document): the dialog offers the list's first; Cancel
    // leaves the rate unknown.
    const int stored = m_settings.baudRate;
    if (stored <= 0) m_settings.baudRate = kRates.front();
    const BOOL confirmed = CKitPlug::ShowSetup(info);
    if (!confirmed) m_settings.baudRate = stored;
    return confirmed;
}

// The rate is checked before the kit's own bus checks, which are not reached when it is missing.
BOOL CProfiPlug::CheckBuses()
{
    const CString problem = ProfiRateProblem(m_settings, m_language);
    if (!problem.IsEmpty()) {
        RefuseAnalysis("profi", problem);
        return FALSE;
    }
    return CKitPlug::CheckBuses();
}

// One UART character alone yields four items (start, data, parity, stop), so a shorter physical
// row holds no whole character. The data-link row is not counted: characters that form no telegram
// can still be shown.
BOOL CProfiPlug::GetRows(PlugRowList* rows)
{
    if (!EnoughForRows("PROFI", "line items", m_decoder.phl.Size(), kMinPhlItems)) return FALSE;
    return CKitPlug::GetRows(rows);
}

// The order matters: DrawRow takes row 1 for the data link. The timelines are passed by address,
// and RowItemStyles recognises a row by that address.
std::vector<KitOutput> CProfiPlug::Outputs() const
{
    const CProfiSettings& s = m_settings;
    return {
        {true, s.phlPosition, s.phlName, static_cast<COLORREF>(s.dataColour), &m_decoder.phl},
        {true, s.dllPosition, s.dllName, static_cast<COLORREF>(s.fieldColour), &m_decoder.dll},
    };
}

// The colour strings are spelled like the field names in CProfiSettings::Declared(), so renaming a
// colour means changing both. The parity item is written out in full because its value is the
// check's result, shown by name from CheckResultNames(), and the helper has no place for such a
// table.
const std::vector<ItemStyle>& CProfiDecoder::ItemStyles()
{
    auto style = [](int type, ItemShape shape, const char* name, const char* colour) {
        return ItemStyle{type, shape, SameText(name), nullptr, 8, colour};
    };
    // The asynchronous physical layer.
    static const std::vector<ItemStyle> styles{
        style(kProfiStart, ItemShape::Text, "START", "startColour"),
        style(kProfiData, ItemShape::NameValue, "DATA", "dataColour"),
        {kProfiParity, ItemShape::Enum, {}, nullptr, 1, "parityColour", &CheckResultNames()},
        style(kProfiStop, ItemShape::Text, "STOP", "stopColour"),
    };
    return styles;
}

// The data-link styles serve both transmissions, while the physical row's depend on the one
// chosen. The lists are static because they are returned by reference.
const std::vector<ItemStyle>& CProfiPlug::RowItemStyles(const KitOutput& output) const
{
    auto style = [](int type, ItemShape shape, const char* name, const char* colour) {
        return ItemStyle{type, shape, SameText(name), nullptr, 8, colour};
    };
    // The synchronous physical layer; its octets in the data colour like the UART's data.
    static const std::vector<ItemStyle> synchronous{
        style(kProfiSyn, ItemShape::Text, "SYN", "preambleColour"),
        style(kProfiSd, ItemShape::Text, "SD", "delimiterColour"),
        style(kProfiOctet, ItemShape::NameValue, "DATA", "dataColour"),
        style(kProfiEd, ItemShape::Text, "ED", "endColour"),
    };
    // All fields share one colour; the kinds of telegram are told apart by the boxes behind them.
    static const std::vector<ItemStyle> dataLink{
        style(kProfiFieldSd, ItemShape::NameValue, "SD", "fieldColour"),
        style(kProfiFieldLe, ItemShape::NameValue, "LE", "fieldColour"),
        style(kProfiFieldLer, ItemShape::NameValue, "LEr", "fieldColour"),
        style(kProfiFieldDa, ItemShape::NameValue, "DA", "fieldColour"),
        style(kProfiFieldSa, ItemShape::NameValue, "SA", "fieldColour"),
        style(kProfiFieldFc, ItemShape::NameValue, "FC", "fieldColour"),
        style(kProfiFieldData, ItemShape::NameValue, "DATA ", "fieldColour"),
        style(kProfiFieldFcs, ItemShape::NameValue, "FCS ", "fieldColour"),
        style(kProfiFieldEd, ItemShape::Text, "ED ", "fieldColour"),
    };
    if (output.timeline == &m_decoder.dll) return dataLink;
    return m_settings.transmission == kProfiSynchronous ? synchronous : ItemStyles();
}

// The boxes are filled, so drawn after the fields they would cover them. A view spanning less than
// 10 gets none.
int CProfiPlug::DrawRow(const DrawArea& area, int row)
{
    if (row == 1 && area.last - area.first >= 10) {
        // The telegram boxes first; the kit then draws the fields over them.
        DrawTelegramBoxes(MakeDrawContext(area, m_settings.displayFormat));
    }
    return CKitPlug::DrawRow(area, row);
}

// Walks the data-link items from left to right, finding each start delimiter and the telegram's
// last item, and fills one box from the first's start to the other's end.
void CProfiPlug::DrawTelegramBoxes(const DrawContext& view)
{
    const ResultTimeline& dll = m_decoder.dll;
    // Also keeps Size() - 1 below from wrapping around.
    if (dll.IsEmpty()) return;
    // From the telegram under the left edge: back to the gap before it.
    size_t i = dll.FindAt(view.first);
    // The left edge may cut a telegram whose start delimiter lies outside the view; starting at
    // the edge would skip its remaining fields and leave it without a box. Telegrams that follow
    // one another without a gap are all walked again from the first, and IsItemVisible drops those
    // out of view.
    while (i > 0 && dll[i].type != kIdleItemType)
        --i;
    const size_t to = dll.FindAt(view.last);
    const bool synchronous = m_settings.transmission == kProfiSynchronous;
    // The right edge limits where a telegram may begin, not where it ends: one that starts in view
    // is followed to its last item.
    while (i <= to && i < dll.Size()) {
        if (dll[i].type != kProfiFieldSd) {
            ++i;
            continue;
        }
        const int sd = dll[i].value;
        // The telegram's last item: the token's SA, the acknowledgement itself, else its end
        // delimiter; synchronous telegrams end before the next gap.
        size_t end = i;
        if (synchronous) {
            while (end + 1 < dll.Size() && dll[end + 1].type != kIdleItemType)
                ++end;
        } else if (sd == kProfiSd4) {
            // SD4, DA and SA are three items: with the delimiter at 7 the token ends at 9. Where
            // the timeline stops after item 8, the end is held at 8.
            end = std::min(i + 2, dll.Size() - 1);
        } else if (sd != kProfiSc) {
            // The test is on the current item, so the end delimiter is included: SD1, DA, SA, FC,
            // FCS, ED takes five steps from the delimiter. Without an end delimiter the walk stops
            // at the timeline's last item.
            while (end + 1 < dll.Size() && dll[end].type != kProfiFieldEd)
                ++end;
        }
        // The telegram without data (SD1) and the short acknowledgement share the last colour.
        const int colour = sd == kProfiSd3   ? m_settings.fixedDataColour
                           : sd == kProfiSd2 ? m_settings.variableDataColour
                           : sd == kProfiSd4 ? m_settings.tokenColour
                                             : m_settings.noDataColour;
        if (IsItemVisible(view, dll[i].start, dll[end].end))
            DrawFilledBox(view, dll[i].start, dll[end].end, static_cast<COLORREF>(colour));
        // The end is never before i, so each round moves on by at least one item.
        i = end + 1;
    }
}

VYN_PLUG_ENTRY(CProfiPlug)
