#pragma once
// An item's label depends only on its type and value once the row's item table is resolved, yet a
// long capture lists millions of items with a few hundred distinct labels. The listing here forms
// each (type, value) label once and hands the kept text to the sink for every item that has it.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framework/KitPlug.h"

class CItemLabelCache {
public:
    explicit CItemLabelCache(const ItemTable& table) : m_table(table) {}
    // The item's label as the kit lists it (ItemLabel, trimmed).
    const CString& Label(const ResultItem& item);

private:
    static constexpr int kDirectTypes = 16;      // types 0..15 with values 0..255 sit in a flat table
    static constexpr int kDirectValues = 256;    // (bytes, bits, flags: what most rows hold)
    static constexpr size_t kMaxKept = 1 << 16;  // beyond this many other labels, each is formed anew

    const ItemTable& m_table;
    std::vector<CString> m_direct;
    std::vector<bool> m_directKept;
    std::unordered_map<std::uint64_t, CString> m_others;
    CString m_scratch;
};

// ListRowItems with each label formed once.
LONGLONG ListRowItemsLabelledOnce(int row, const KitOutput& output, const ItemTable& table, PlugItemSink sink,
                                  void* context);

// A kit plug-in whose tool listing forms each distinct label once: derive from
// CLabelOncePlug<CKitPlug<...>> instead of the kit class itself.
template <class KitBase>
class CLabelOncePlug : public KitBase {
public:
    using KitBase::KitBase;

    LONGLONG ListItems(PlugItemSink sink, void* context) override
    {
        const std::vector<KitOutput> outputs = this->Outputs();
        LONGLONG count = 0;
        for (int row = 0; const KitOutput* output = OutputForRow(outputs, row); ++row)
            count += ListRowItemsLabelledOnce(row, *output, this->Items(*output), sink, context);
        return count;
    }
};
