/*
 * Turns decoded timelines into what the user sees: rows, drawn items, labels, tool listings and
 * CSV text. ReadOutputs pairs the form's output rows with their timelines, and ResolveItemTable
 * combines the item styles with the settings record. Drawing, labels, listing and CSV then work
 * from those two results and no longer read the record. A row number counts used outputs only, so
 * AddOutputRows and OutputForRow must walk the same list in the same order. KitOutput holds a
 * pointer to its timeline, which has to outlive it.
 */
#include "framework/KitRows.h"

#include <algorithm>
#include <span>

#include "framework/PlugRows.h"
#include "framework/TimeText.h"
#include "platform/core/CFile.h"
#include "platform/core/Trace.h"

namespace {
constexpr LONGLONG kMinDrawnSamples = 10;  // narrower ranges draw nothing
constexpr int kShortItemDivisor = 6;       // items below a sixth of a pixel's samples are skipped over
constexpr int kBitCellMinWidth = 20;       // narrower bit cells are drawn without their label
constexpr std::size_t kListedRun = 64;     // items read from a timeline at once for a listing

// Gives the fallback for a null name, an unknown field or one without a number accessor. The
// accessor takes a mutable record, hence the cast; the record is only read here.
int FieldNumber(const CSettingsFields& fields, const void* record, const char* name, int fallback)
{
    const SettingsField* field = name ? fields.Find(name) : nullptr;
    if (field == nullptr || !field->number) return fallback;
    return *field->number(const_cast<void*>(record));
}

CString EnumName(const ItemStyle& style, int value)
{
    for (const EnumEntry& entry : *style.names)
        if (entry.value == value) return entry.name;
    // A value without a name is shown in hex rather than as nothing.
    return FormatHexValue(value, 0);
}

CString FieldText(const CSettingsFields& fields, const void* record, const char* name)
{
    const SettingsField* field = name ? fields.Find(name) : nullptr;
    if (field == nullptr || !field->text) return CString();
    return *field->text(const_cast<void*>(record));
}
}  // namespace

// The first style of a type wins. The index is written only on a match, and it also selects the
// style's entry in bits and colours.
const ItemStyle* ItemTable::Find(int type, size_t* index) const
{
    for (size_t i = 0; i < styles.size(); ++i) {
        if (styles[i].type != type) continue;
        *index = i;
        return &styles[i];
    }
    return nullptr;
}

std::vector<KitOutput> ReadOutputs(const SetupForm& form, const CSettingsFields& fields, const void* record,
                                   const std::function<const ResultTimeline&(int output)>& timeline)
{
    std::vector<KitOutput> outputs;
    for (const SetupRow& row : form.rows) {
        if (row.kind != SetupRowKind::Output) continue;
        KitOutput output;
        // A null switch field means the form offers no way to turn the output off, so it counts as
        // used.
        output.used = row.fields[0] == nullptr || FieldNumber(fields, record, row.fields[0], 0) != 0;
        output.name = FieldText(fields, record, row.fields[2]);
        output.position = FieldNumber(fields, record, row.fields[3], 0);
        if (row.fields.size() > 4) output.colour = static_cast<COLORREF>(FieldNumber(fields, record, row.fields[4], 0));
        // The timeline is asked for by position among the Output rows, unused ones included: with
        // the first output off, the second still asks for 1.
        output.timeline = &timeline(static_cast<int>(outputs.size()));
        outputs.push_back(output);
    }
    return outputs;
}

ItemTable ResolveItemTable(const std::vector<ItemStyle>& styles, const SetupForm& form, const CSettingsFields& fields,
                           const void* record, int language)
{
    ItemTable table;
    table.styles = styles;
    table.language = language;
    for (const ItemStyle& style : styles) {
        // One entry is pushed to each list per style, so that bits[i] and colours[i] belong to
        // styles[i]. A style without a colour field gets -1, which DrawItem replaces with the
        // output's own colour.
        table.bits.push_back(FieldNumber(fields, record, style.bitsField, style.bits));
        table.colours.push_back(style.colourField ? FieldNumber(fields, record, style.colourField, 0) : -1);
    }
    for (const SetupRow& row : form.rows)
        if (row.kind == SetupRowKind::DisplayFormat) table.format = FieldNumber(fields, record, row.fields[0], 0);
    return table;
}

BOOL AddOutputRows(PlugRowList* rows, const std::vector<KitOutput>& outputs)
{
    for (const KitOutput& output : outputs)
        if (output.used && !AddRow(rows, output.position, output.name)) return FALSE;
    return TRUE;
}

// Maps a shown row to its output by skipping unused ones: with outputs used, unused, used, row 1
// is the third output. A negative row or one past the last used output gives null.
const KitOutput* OutputForRow(const std::vector<KitOutput>& outputs, int row)
{
    int index = 0;
    for (const KitOutput& output : outputs) {
        if (!output.used) continue;
        if (index++ == row) return &output;
    }
    return nullptr;
}

// The label as text, with the same shapes DrawItem tells apart. An unknown type and a Box have
// none, and an Enum value without a name falls back on the formatted number.
CString ItemLabel(const ResultItem& item, const ItemTable& table)
{
    size_t index = 0;
    const ItemStyle* style = table.Find(item.type, &index);
    if (style == nullptr) return CString();
    const CString value = FormatItemValueAs(item.value, table.bits[index], table.format);
    switch (style->shape) {
    case ItemShape::Value: return value;
    case ItemShape::NameValue: return CString(style->name.For(table.language)) + ":" + value;
    case ItemShape::Text: return style->name.For(table.language);
    case ItemShape::Box: return CString();
    case ItemShape::Bit: return item.value != 0 ? "1" : "0";
    case ItemShape::Enum:
        for (const EnumEntry& entry : *style->names)
            if (entry.value == item.value) return entry.name;
        return value;
    case ItemShape::Names: {
        const CString name = style->name.For(table.language);
        return name.IsEmpty() ? EnumName(*style, item.value) : name + ":" + EnumName(*style, item.value);
    }
    }
    return value;
}

namespace {
void DrawItem(const DrawContext& view, const ResultItem& item, const KitOutput& output, const ItemTable& table,
              CIdleItem& idle)
{
    size_t index = 0;
    const ItemStyle* style = item.type == kIdleItemType ? nullptr : table.Find(item.type, &index);
    // Idle items and items of a type without a style are both drawn as idle, so index is used
    // below only after Find has set it.
    if (style == nullptr) {
        idle.Draw(view, item.start, item.end, 0, 0);
        return;
    }
    const COLORREF colour = table.colours[index] >= 0 ? static_cast<COLORREF>(table.colours[index]) : output.colour;
    switch (style->shape) {
    case ItemShape::Value: DrawValueItem(view, item.start, item.end, colour, item.value, table.bits[index]); break;
    case ItemShape::NameValue:
        DrawNameValueItem(view, item.start, item.end, style->name.For(table.language), colour, item.value,
                          table.bits[index]);
        break;
    case ItemShape::Text: DrawTextItem(view, item.start, item.end, style->name.For(table.language), colour); break;
    case ItemShape::Box: DrawBoxItem(view, item.start, item.end, colour); break;
    case ItemShape::Enum:
        DrawEnumValueItem(view, item.start, item.end, *style->names, colour, item.value, table.bits[index]);
        break;
    case ItemShape::Bit:
        DrawLabelledItem(view, item.start, item.end, colour, item.value != 0 ? "1" : "0", kBitCellMinWidth);
        break;
    case ItemShape::Names: DrawTextItem(view, item.start, item.end, ItemLabel(item, table), colour); break;
    }
}
}  // namespace

void DrawRowItems(const DrawContext& context, const KitOutput& output, const ItemTable& table, CIdleItem& idle)
{
    const ResultTimeline& items = *output.timeline;
    if (items.IsEmpty() || context.last - context.first < kMinDrawnSamples) return;
    size_t from = items.FindAt(context.first);
    // An item that lies inside a frame is drawn over the frame's box: start at the frame.
    for (size_t index = 0; from > 0;) {
        // Steps back over inner items until one that is not inner, or the first item, so that a
        // view starting inside a frame still draws the frame first.
        const ItemStyle* style = table.Find(items[from].type, &index);
        if (style == nullptr || !style->inner) break;
        --from;
    }
    size_t to = items.FindAt(context.last);
    // The item found at the right edge is partly visible; one more makes `to` an exclusive end
    // that includes it.
    if (to < items.Size()) ++to;
    // 12000 samples over 1000 pixels give 12 per pixel, so items shorter than 12 / 6 = 2 samples
    // are thinned out. Below 6 samples per pixel the limit is 0 and no item is skipped. The max
    // keeps a zero width from dividing by zero.
    const LONGLONG perPixel = (context.last - context.first) / std::max(context.width, 1);
    for (size_t i = from; i < to;) {
        const ResultItem& item = items[i];
        DrawItem(context, item, output, table, idle);
        if (item.end - item.start < perPixel / kShortItemDivisor) {
            // Many items share this pixel: redraw the one before and jump a pixel ahead.
            if (i > 0) DrawItem(context, items[i - 1], output, table, idle);
            // The 1 added keeps the loop moving even when the item found is this one again. The
            // item found becomes items[i - 1], which the redraw above shows if the next item is
            // short too.
            i = items.FindAt(item.start + perPixel) + 1;
        } else {
            ++i;
        }
    }
}

// The lambda keeps a reference to the table, so the table must outlive the cache.
CItemLabelCache::CItemLabelCache(const ItemTable& table)
    : CItemLabelCache([&table](const ResultItem& item) { return ItemLabel(item, table).Trim(); })
{}

CItemLabelCache::CItemLabelCache(std::function<CString(const ResultItem& item)> form)
    : m_form(std::move(form)),
      m_directKept(static_cast<size_t>(kDirectTypes) * kDirectValues, nullptr)
{}

const CString& CItemLabelCache::Form(const ResultItem& item)
{
    // A negative type or value becomes a huge unsigned number, fails the range test and goes to
    // the map instead of indexing outside the direct table.
    const auto type = static_cast<unsigned>(item.type);
    const auto value = static_cast<unsigned>(item.value);
    if (type < kDirectTypes && value < kDirectValues) {
        const CString& label = m_direct.emplace_back(m_form(item));
        // Keeps the label's address, so m_direct must be a container that does not move its
        // elements as it grows.
        m_directKept[type * kDirectValues + value] = &label;
        return label;
    }
    // Type in the upper half, value in the lower. The cast to 32 bits first stops a negative
    // value's sign from spreading into the type: type 2 with value -1 gives 0x00000002FFFFFFFF.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(item.type)) << 32) |
                              static_cast<std::uint32_t>(item.value);
    const auto kept = m_others.find(key);
    if (kept != m_others.end()) return kept->second;
    CString label = m_form(item);
    if (m_others.size() >= kMaxKept) {
        // With the map full, the label is not kept: the returned reference holds only until the
        // next such label overwrites m_scratch.
        m_scratch = label;
        return m_scratch;
    }
    return m_others.emplace(key, label).first->second;
}

// Passes the items at indexes first to before last to the sink. Idle items are left out of the
// count too, so the result can be smaller than the range.
LONGLONG ListRowItems(int row, const KitOutput& output, const ItemTable& table, PlugItemSink sink, void* context,
                      std::size_t first, std::size_t last)
{
    CItemLabelCache labels(table);
    LONGLONG count = 0;
    const ResultTimeline& timeline = *output.timeline;
    ResultTimeline::Reader reader(timeline, first);
    // Clips the range to the timeline: of 100 items, 90 to 200 leaves 10, and a first of 100
    // leaves none. The difference is unsigned, so last must not lie below first.
    std::size_t left = first < timeline.Size() ? std::min(last, timeline.Size()) - first : 0;
    ResultItem items[kListedRun];
    for (std::size_t read = 0; (read = reader.Read(items, std::min(left, kListedRun))) > 0; left -= read) {
        for (const ResultItem& item : std::span(items, read)) {
            if (item.type == kIdleItemType) continue;
            sink(context, row, item.type, item.value, item.start, item.end, labels.Label(item));
            ++count;
        }
    }
    return count;
}

CString MergedCsvText(const std::vector<KitOutput>& outputs, const ItemTable& table, double sampleRate,
                      CsvHeaderEnd headerEnd)
{
    CString text = "Time,";
    for (size_t k = 0; k < outputs.size(); ++k) {
        const bool comma = k + 1 < outputs.size() || headerEnd == CsvHeaderEnd::kCommaAfterEachName;
        if (outputs[k].used) text += outputs[k].name + (comma ? "," : "");
    }
    size_t lines = 0;
    const KitOutput* first = nullptr;
    for (const KitOutput& output : outputs) {
        if (!output.used) continue;
        // The longest used row sets the number of lines; the first used row is the one that starts
        // a line with its time.
        lines = std::max(lines, output.timeline->Size());
        if (first == nullptr) first = &output;
    }
    auto valueOf = [&table](const ResultItem& item) {
        size_t index = 0;
        return table.Find(item.type, &index) ? FormatItemValueAs(item.value, table.bits[index], table.format)
                                             : CString();
    };
    // A line per item index: the rows are read side by side (a row not in use, as nothing).
    const ResultTimeline none;
    std::vector<ResultTimeline::Reader> readers;
    // Unused outputs get a reader too, so that readers[k] stays matched to outputs[k].
    for (const KitOutput& output : outputs)
        readers.emplace_back(output.used ? *output.timeline : none);
    for (size_t i = 0; i < lines; ++i) {
        for (size_t k = 0; k < outputs.size(); ++k) {
            const KitOutput& output = outputs[k];
            ResultItem item;
            // Next comes before the idle test, so an idle item still uses up its line index and
            // the rows stay in step.
            if (!output.used || !readers[k].Next(&item) || item.type == kIdleItemType) continue;
            if (&output == first) {
                CString time;
                FormatTime(static_cast<double>(item.start) / sampleRate, &time);  // empty at an external clock
                text += "\r\n" + time + ",";
            } else {
                text += ",";
            }
            text += valueOf(item);
        }
    }
    return text;
}

// Adds to the name and replaces nothing: "out.txt" becomes "out.txt.csv".
CString WithCsvExtension(const CString& path) { return path.Right(4) == ".csv" ? path : path + ".csv"; }

// File exceptions end here as FALSE with the reason in why, which must not be null and is left
// alone on success.
BOOL WriteExportFile(const CString& path, const CString& text, CString* why, bool append)
{
    try {
        CFile file;
        // Appending falls back to a new file when there is none to add to.
        if (!append || !file.Open(path, CFile::modeWrite | CFile::modeNoTruncate)) {
            CFileException error;
            if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &error)) throw error;
        }
        // A file opened for appending starts at its beginning, where the write would replace old
        // text; in a new file this changes nothing.
        file.SeekToEnd();
        file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
        // Closed inside the try, so that an exception from closing is reported as a failed write
        // too.
        file.Close();
        return TRUE;
    } catch (const CException& e) {
        why->Format("\"%s\" not written: %s", path.GetString(), e.what());
        return FALSE;
    }
}

CString ExportWaitNotice(const char* plugName, const CString& path, int language)
{
    CString text;
    if (language == kPlugLanguageChinese)
        text.Format("%s：文档指定的文件 \"%s\" 在确认插件设置后才写入", plugName, path.GetString());
    else
        text.Format("%s: the file \"%s\" named by the document is written once you confirm the plug-in's settings",
                    plugName, path.GetString());
    return text;
}

CString ExportFailedNotice(const char* plugName, const CString& why, int language)
{
    CString text;
    if (language == kPlugLanguageChinese)
        text.Format("%s：导出文件未写入（文件保存位置不存在或不可写）：%s", plugName, why.GetString());
    else
        text.Format("%s: the export file was not written (its folder is missing or not writable): %s", plugName,
                    why.GetString());
    return text;
}

// The limit itself is enough: 3 decoded with a fewest of 3 passes, while 2 are refused and leave
// the reason in the trace.
bool EnoughForRows(const char* plug, const char* what, size_t decoded, size_t fewest)
{
    if (decoded >= fewest) return true;
    VYN_TRACE(plug, "no rows: %zu %s decoded, and rows are shown only from %zu %s on", decoded, what, fewest, what);
    return false;
}
