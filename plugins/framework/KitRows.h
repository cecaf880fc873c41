#pragma once
// What a timeline plug-in's output rows need besides its decoder, declared once: which rows are in
// use (from the form's output rows), how each item type looks (an item style table), and from
// those the row list, Draw, the item listing for tools and the merged CSV export.
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "PlugToolAccess.h"
#include "framework/DrawItems.h"
#include "framework/ResultTimeline.h"
#include "framework/SetupForm.h"

enum class ItemShape {
    Value,      // the value in the display format, in the row's colour
    NameValue,  // "name:value"
    Text,       // the style's name alone
    Box,        // a filled box without a label
    Enum,       // the name the style's list gives the value, else the value
    Bit,        // a line-code bit cell labelled "0" or "1" (narrow items without the label)
    Names,      // the name that the style's list gives the value ("name:" before it when the style has one)
};

// An item style's width for a value shown as it is, without leading zeros ("0x1000").
inline constexpr int kNoBitWidth = 0;

struct ItemStyle {
    int type = 1;
    ItemShape shape = ItemShape::Value;
    LanguageText name{};              // NameValue's name, Text's text
    const char* bitsField = nullptr;  // the value's width from this record field, else `bits`
    int bits = 8;
    const char* colourField = nullptr;              // a colour of its own from the record, else the row's
    const std::vector<EnumEntry>* names = nullptr;  // Enum, Names: the names of the values
    bool inner = false;                             // drawn over the frame item before it: drawing starts at that frame
};

// Whether `decoded` items of a kind (`what`: "items", "bit cells") are the `fewest` rows are shown from;
// when they are not, the trace says so under `plug`, so that a decode that shows nothing says why.
bool EnoughForRows(const char* plug, const char* what, size_t decoded, size_t fewest);

// One output row of the form as the record sets it now.
struct KitOutput {
    bool used = false;
    int position = 0;
    CString name;
    COLORREF colour = 0;
    const ResultTimeline* timeline = nullptr;
};

// The item styles with their widths, colours and texts resolved for one record and language.
struct ItemTable {
    std::vector<ItemStyle> styles;
    std::vector<int> bits;
    std::vector<int> colours;  // -1: the row's
    int format = kFormatHex;
    int language = kPlugLanguageChinese;
    const ItemStyle* Find(int type, size_t* index) const;
};

std::vector<KitOutput> ReadOutputs(const SetupForm& form, const CSettingsFields& fields, const void* record,
                                   const std::function<const ResultTimeline&(int output)>& timeline);
ItemTable ResolveItemTable(const std::vector<ItemStyle>& styles, const SetupForm& form, const CSettingsFields& fields,
                           const void* record, int language);

// The used rows into the host's list, in form order.
BOOL AddOutputRows(PlugRowList* rows, const std::vector<KitOutput>& outputs);
// The used output row that Analyze returned as `row`; null when there is none.
const KitOutput* OutputForRow(const std::vector<KitOutput>& outputs, int row);

// The row's items between the context's first and last position; where many items share a pixel,
// one is drawn and the walk jumps a pixel ahead.
void DrawRowItems(const DrawContext& context, const KitOutput& output, const ItemTable& table, CIdleItem& idle);
// The label of an item as Draw writes it with room to spare.
CString ItemLabel(const ResultItem& item, const ItemTable& table);

// An item's label depends only on its type and value once the row's item table is resolved, yet a
// long capture lists millions of items with a few hundred distinct labels: each (type, value)
// label is formed once and kept.
class CItemLabelCache {
public:
    // Labels as the kit's listing gives them (ItemLabel, trimmed).
    explicit CItemLabelCache(const ItemTable& table);
    // Labels that `form` gives, which depend only on the item's type and value.
    explicit CItemLabelCache(std::function<CString(const ResultItem& item)> form);
    // The flat table points into the cache's own labels.
    CItemLabelCache(const CItemLabelCache&) = delete;
    CItemLabelCache& operator=(const CItemLabelCache&) = delete;
    const CString& Label(const ResultItem& item)
    {
        // Asked for every item listed: a label kept in the flat table is one load away.
        const auto type = static_cast<unsigned>(item.type);
        const auto value = static_cast<unsigned>(item.value);
        if (type < kDirectTypes && value < kDirectValues) {
            const CString* kept = m_directKept[type * kDirectValues + value];
            if (kept != nullptr) return *kept;
        }
        return Form(item);
    }

private:
    static constexpr unsigned kDirectTypes = 16;    // types 0..15 with values 0..255 sit in a flat table
    static constexpr unsigned kDirectValues = 256;  // (bytes, bits, flags: what most rows hold)
    static constexpr size_t kMaxKept = 1 << 16;     // beyond this many other labels, each is formed anew

    // The label not yet kept in the flat table: formed and kept.
    const CString& Form(const ResultItem& item);

    std::function<CString(const ResultItem& item)> m_form;
    // The labels of the flat table, as they are formed: a listing of a part of a row forms only
    // those its items have (a deque keeps them in place as it grows).
    std::deque<CString> m_direct;
    // Per slot of the flat table its label in m_direct once formed, else null: sized at the start,
    // so that Label asks no size.
    std::vector<const CString*> m_directKept;
    std::unordered_map<std::uint64_t, CString> m_others;
    CString m_scratch;
};

// The row's items but the idle fillers, with their labels, to a tool's sink; the count. A range of
// the row's items, from index `first` to before `last` (idle fillers counted), lists a part of it:
// a tool lists parts of a row on several threads at once, each its own labels.
LONGLONG ListRowItems(int row, const KitOutput& output, const ItemTable& table, PlugItemSink sink, void* context,
                      std::size_t first = 0, std::size_t last = SIZE_MAX);

// Whether the header's last name has a comma after it too ("Time,DATA1,DATA2,").
enum class CsvHeaderEnd { kNoComma, kCommaAfterEachName };
// "Time,<row names>" and a line per item index: the first used row's items start a line with
// their time, the others' values follow after commas (idle fillers are left out).
CString MergedCsvText(const std::vector<KitOutput>& outputs, const ItemTable& table, double sampleRate,
                      CsvHeaderEnd headerEnd = CsvHeaderEnd::kNoComma);
// Writes text to path (a new file, or added at the end of an existing one); FALSE with the reason.
BOOL WriteExportFile(const CString& path, const CString& text, CString* why, bool append = false);
// The status line while an export path read from a document waits for the user to confirm the
// plug-in's settings.
CString ExportWaitNotice(const char* plugName, const CString& path, int language);
// The path with ".csv" appended when its last four characters are not ".csv".
CString WithCsvExtension(const CString& path);
// The status line when the export could not be written, with the reason.
// The message box of an export that could not be written, the same text in both languages.
inline constexpr char kExportFailedBox[] = "文件保存位置不存在";
CString ExportFailedNotice(const char* plugName, const CString& why, int language);
