/*
 * Forms an item's label on first use and hands the kept text to the sink from then on, using a
 * flat table for small type and value pairs and a capped map for the rest.
 */
#include "ItemLabelCache.h"

const CString& CItemLabelCache::Label(const ResultItem& item)
{
    if (item.type >= 0 && item.type < kDirectTypes && item.value >= 0 && item.value < kDirectValues) {
        // Type 2 with value 5 lands in slot 2 * 256 + 5 = 517.
        const size_t slot = static_cast<size_t>(item.type) * kDirectValues + static_cast<size_t>(item.value);
        if (m_direct.empty()) {
            m_direct.resize(static_cast<size_t>(kDirectTypes) * kDirectValues);
            m_directKept.resize(m_direct.size());
        }
        if (!m_directKept[slot]) {
            m_direct[slot] = ItemLabel(item, m_table).Trim();
            m_directKept[slot] = true;
        }
        return m_direct[slot];
    }
    // The cast to 32 bits unsigned keeps a negative value's sign bits out of the type half.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(item.type)) << 32) |
                              static_cast<std::uint32_t>(item.value);
    const auto kept = m_others.find(key);
    if (kept != m_others.end()) return kept->second;
    CString label = ItemLabel(item, m_table).Trim();
    // Once the map is full, the returned reference holds only until the next such label overwrites
    // m_scratch.
    if (m_others.size() >= kMaxKept) {
        m_scratch = label;
        return m_scratch;
    }
    return m_others.emplace(key, label).first->second;
}

LONGLONG ListRowItemsLabelledOnce(int row, const KitOutput& output, const ItemTable& table, PlugItemSink sink,
                                  void* context)
{
    CItemLabelCache labels(table);
    LONGLONG count = 0;
    for (const ResultItem& item : *output.timeline) {
        if (item.type == kIdleItemType) continue;
        sink(context, row, item.type, item.value, item.start, item.end, labels.Label(item));
        ++count;
    }
    return count;
}
