/*
 * Shows the values of one bus under names taken from a table, and shows or hides the remaining
 * values as the settings say. The settings record keeps the table as XML text beside a lookup
 * compiled from it, so the lookup has to be rebuilt when the text changes. Drawing and listing
 * both load the bus first and then give WalkStretches a callback, so aliases and hiding are judged
 * in one place. Drawing passes over changes too close together to see, while listing takes them
 * all.
 */
#include "ALIASPlug.h"

#include "AliasEditDlg.h"
#include "framework/DataBusEntries.h"
#include "framework/ItemDrawing.h"
#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"

using namespace alias_ids;

namespace {

const PlugDescriptor kAliasDescriptor{
    "ALIAS",
    "1.2",
    {"别名表", "ALIAS"},
    {"对并行总线上的数据根据别名表的设置进行替换。\r\n支持十六进制和二进制数据模糊匹配。\r\n支持匹配数据不显示模式实现"
     "数据"
     "过滤。\r\n支持不同数据颜色区分。",
     "ALIAS"},
    {10},  // views of fewer than 10 samples show no items
};

constexpr COLORREF kValueColour = 0x00FF00;  // values without an alias
constexpr int kAliasItem = 1, kValueItem = 2;

// The table editor on the dialog's record: its rows become the table text and the lookup on OK.
void EditTable(CWnd* dialog, void* record, int language)
{
    auto& s = *static_cast<CAliasSettings*>(record);
    CAliasList rows;
    CString why;
    if (!s.tableText.IsEmpty() && !ReadAliasXml(s.tableText, &rows, &why))
        VYN_TRACE("ALIAS", "the stored table reads only in part: %s", why.GetString());
    CAliasEditDlg editor(rows, language, dialog);
    // Cancel leaves the text and the lookup as they were. OK sets both from the same rows, so they
    // agree without the XML being read again.
    if (editor.DoModal() != IDOK) return;
    s.tableText = AliasListToXml(editor.Rows());
    s.lookup = CAliasLookup::FromRows(editor.Rows());
}

}  // namespace

const DeclaredSettings& CAliasSettings::Declared()
{
    using S = CAliasSettings;
    // Built once, on the first call, and kept from then on, because Fields() and Form() hand out
    // references into it. The Stored numbers 0 to 5 are each used once and do not follow the order
    // of the dialog's rows.
    static const DeclaredSettings declared(
        "ALIAS", kAliasSettingsVersion, kAliasSettingsVersion,
        {
            GroupRow({"虚拟总线设置", "Result Setup"}),
            Edits(WithDataBusEntries(OutputRow({0, kBus, kName, kPosition}, {})),
                  {NoSetting(), Stored(0, BusField("busIndex", &S::busIndex)),
                   Stored(2, TextField("rowName", &S::rowName)),
                   Stored(1, IntField("rowPosition", &S::rowPosition, 0, kMaxFieldBusIndex + 1))}),
            ButtonRow({"设置别名表", "Setup Alias table"}, kEditTable, EditTable),
            GroupRow({"无别名数据显示方式", "Displaying Format"}),
            Edits(CheckRow({"显示无别名数据", "Show all Data"}, kShowUnaliased, nullptr, {kHex, kDecimal, kAscii}),
                  {Stored(4, BoolField("showUnaliased", &S::showUnaliased))}),
            Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                  {Stored(3, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
        },
        {Stored(5, TextField("tableText", &S::tableText))},  // the table's own dialog edits it
        SetupForm{
            {"ALIAS设置", "ALIASSetup"},
            {},
            {{{"数据总线", "DATA"}, "busIndex", kAnyBusWidth}},
            nullptr,
            nullptr,
            {{kShowUnaliased,
              {"选择如果在别名表中没有查找到是否进行显示。选择则所有没有别名的数据均显示，但有别名设置不显示的数据不显"
               "示。"
               "没有选择则没有别名的数据不显示，可以着重显示有别名的数据。",
               ""}}},
        });
    return declared;
}

void CAliasSettings::RebuildLookup()
{
    // An empty text leaves rows empty, so the lookup is then made from no rows and the aliases of
    // an earlier table do not linger.
    CAliasList rows;
    CString why;
    if (!tableText.IsEmpty() && !ReadAliasXml(tableText, &rows, &why))
        VYN_TRACE("ALIAS", "the table reads only in part: %s", why.GetString());
    lookup = CAliasLookup::FromRows(rows);
}

BOOL CAliasSettings::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) return SerializeFields(ar, *this);
    // Loading fills a copy that replaces the record only at the end, so a refusal keeps the old
    // settings whole. The length is checked before the XML is read; a text of exactly
    // kMaxAliasTextBytes passes.
    CAliasSettings loaded = *this;
    if (!SerializeFields(ar, loaded)) return FALSE;
    if (static_cast<size_t>(loaded.tableText.GetLength()) > kMaxAliasTextBytes) {
        VYN_TRACE("ALIAS", "settings refused: a table text of %d bytes", loaded.tableText.GetLength());
        return FALSE;
    }
    loaded.RebuildLookup();
    *this = std::move(loaded);
    return TRUE;
}

CAliasPlug::CAliasPlug() : Base(kAliasDescriptor) { ApplySettings(); }

void CAliasPlug::RegisterResources(HINSTANCE module)
{
    Base::RegisterResources(module);
    CAliasEditDlg::RegisterTemplates(module);
}

BOOL CAliasPlug::ApplySettings()
{
    Base::ApplySettings();
    m_settings.RebuildLookup();
    return TRUE;
}

void CAliasPlug::WalkStretches(LONGLONG first, LONGLONG last, LONGLONG skip,
                               const std::function<void(const Stretch&)>& visit)
{
    const LONGLONG end = Context().end;
    LONGLONG pos = first;
    while (pos < last && pos < end) {
        Stretch stretch;
        stretch.start = pos;
        int value = 0;
        // Without a further change, or if the reader did not move on, the stretch runs to the end
        // of the context. This also guarantees that the loop ends.
        if (!m_decoder.bus.NextValue(&pos, &value) || pos <= stretch.start) pos = end;
        stretch.end = pos;
        stretch.value = static_cast<DWORD>(m_decoder.bus.ValueAt((stretch.start + stretch.end) / 2));  // its middle
        stretch.aliased = m_settings.lookup.Find(stretch.value, &stretch.match) != FALSE;
        // A table row decides for its own values whatever the general setting: with showUnaliased
        // 1, a value whose alias has show 0 is still hidden.
        stretch.hidden = stretch.aliased ? stretch.match.show == 0 : m_settings.showUnaliased == 0;
        visit(stretch);
        // With skip 5, a visible stretch from 40 to 43 is 3 samples long, so the walk resumes at
        // 48. With skip 0 the test cannot hold, because pos is already past the start.
        if (!stretch.hidden && pos - stretch.start < skip) pos += skip;
    }
}

int CAliasPlug::DrawRow(const DrawArea& area, int row)
{
    if (row != 0 || !m_decoder.bus.LoadBus(Context())) return 0;
    const DrawContext view = MakeDrawContext(area, m_settings.displayFormat);
    // 1000 samples across 100 pixels make 10 a pixel, so half is 5. Below 2 samples a pixel the
    // integer division gives 0 and nothing is passed over; a width of 0 counts as 1.
    const LONGLONG half = ((area.last - area.first) / std::max(area.width, 1)) / 2;
    WalkStretches(area.first, area.last, half, [this, &view](const Stretch& s) {
        if (s.hidden)
            m_idle.Draw(view, s.start, s.end, 0, 0);
        else if (s.aliased)
            DrawTextItem(view, s.start, s.end, s.match.alias, s.match.colour);
        else
            DrawValueItem(view, s.start, s.end, kValueColour, static_cast<int>(s.value), 0);
    });
    return 1;
}

LONGLONG CAliasPlug::ListItems(PlugItemSink sink, void* context)
{
    if (!m_decoder.bus.LoadBus(Context())) return 0;
    LONGLONG count = 0;
    WalkStretches(0, Context().end, 0, [&](const Stretch& s) {
        if (s.hidden) return;
        const CString text = s.aliased
                                 ? s.match.alias
                                 : FormatItemValueAs(static_cast<int>(s.value), 0, m_settings.displayFormat).Trim();
        sink(context, 0, s.aliased ? kAliasItem : kValueItem, static_cast<int>(s.value), s.start, s.end, text);
        ++count;
    });
    return count;
}

VYN_PLUG_ENTRY(CAliasPlug)
