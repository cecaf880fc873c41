#pragma once
// A stored result row of the older framework: its items in position order, read back as TextItems
// (or AdTextItems). A long capture decodes to millions of items with a few hundred different
// texts, so an item keeps the number of its text in the row's table instead of the text itself:
// 24 bytes instead of 56, in an array that grows in place in huge pages (vyn::GrowingArray) with
// no copy of the items at each doubling.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework-old/AnalyzerItems.h"
#include "platform/core/GrowingArray.h"

// How an item is kept: as the item, with the number of its text in place of the text.
template <class Item>
struct StoredTextItem;

template <>
struct StoredTextItem<TextItem> {
    LONGLONG Start = 0;
    LONGLONG End = 0;
    std::uint32_t Text = 0;
    BYTE Kind = 0;

    static StoredTextItem Of(const TextItem& item, std::uint32_t text)
    {
        return {item.Start, item.End, text, item.Kind};
    }
    TextItem With(const CString& text) const { return {Start, End, text, Kind}; }
};

template <>
struct StoredTextItem<AdTextItem> {
    LONGLONG Start = 0;
    LONGLONG End = 0;
    std::uint32_t Text = 0;
    int Kind = 0;
    int Value1 = 0;
    int Value2 = 0;

    static StoredTextItem Of(const AdTextItem& item, std::uint32_t text)
    {
        return {item.Start, item.End, text, item.Kind, item.Value1, item.Value2};
    }
    AdTextItem With(const CString& text) const { return {Start, End, text, Kind, Value1, Value2}; }
};

template <class Item>
class TextItemList {
public:
    using Stored = StoredTextItem<Item>;
    using value_type = Item;

    // Reads the items as values: an item is put together from its stored form when it is read.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Item;

        const_iterator() = default;
        const_iterator(const TextItemList* list, std::size_t index) : m_list(list), m_index(index) {}
        Item operator*() const { return (*m_list)[m_index]; }
        Item operator[](difference_type n) const { return (*m_list)[Offset(n)]; }
        const_iterator& operator++() { return ++m_index, *this; }
        const_iterator operator++(int) { return {m_list, m_index++}; }
        const_iterator& operator--() { return --m_index, *this; }
        const_iterator operator--(int) { return {m_list, m_index--}; }
        const_iterator& operator+=(difference_type n) { return m_index = Offset(n), *this; }
        const_iterator& operator-=(difference_type n) { return m_index = Offset(-n), *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return static_cast<difference_type>(a.m_index) - static_cast<difference_type>(b.m_index);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_index <=> b.m_index; }

    private:
        std::size_t Offset(difference_type n) const
        {
            return static_cast<std::size_t>(static_cast<difference_type>(m_index) + n);
        }

        const TextItemList* m_list = nullptr;
        std::size_t m_index = 0;
    };

    TextItemList() = default;
    explicit TextItemList(const std::vector<Item>& items)
    {
        m_items.reserve(items.size());
        for (const Item& item : items)
            push_back(item);
    }

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    Item operator[](std::size_t i) const { return m_items[i].With(m_texts[m_items[i].Text]); }
    Item at(std::size_t i) const
    {
        if (i >= size()) throw std::out_of_range("result item index");
        return (*this)[i];
    }
    Item front() const { return (*this)[0]; }
    Item back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The stored items (Start, End, Kind and the text's number) and an item's text, for reading
    // a row without putting its items together (the drawing).
    const vyn::GrowingArray<Stored>& StoredItems() const { return m_items; }
    const CString& TextOf(const Stored& item) const { return m_texts[item.Text]; }

    void push_back(const Item& item) { m_items.push_back(Stored::Of(item, TextNumber(item.Text))); }
    // An item whose Text is a number TextNumber gave: a decoder that writes the same few texts
    // millions of times looks each up once.
    void PushStored(const Stored& item) { m_items.push_back(item); }
    void pop_back() { m_items.pop_back(); }
    void reserve(std::size_t count) { m_items.reserve(count); }
    // The items and their texts go; the items' memory stays for the next decode.
    void clear()
    {
        m_items.clear();
        m_texts.clear();
        m_numbers.clear();
    }

    // The number of `text` in the table, added when new. A row holds at most 2^32 texts.
    std::uint32_t TextNumber(const CString& text)
    {
        const auto [entry, added] = m_numbers.try_emplace(text.str(), static_cast<std::uint32_t>(m_texts.size()));
        if (added) {
            if (m_texts.size() > std::numeric_limits<std::uint32_t>::max()) {
                m_numbers.erase(entry);
                throw std::length_error("more than 2^32 different item texts in one row");
            }
            m_texts.push_back(text);
        }
        return entry->second;
    }

private:
    vyn::GrowingArray<Stored> m_items;
    std::vector<CString> m_texts;  // each text once
    std::unordered_map<std::string, std::uint32_t> m_numbers;
};
