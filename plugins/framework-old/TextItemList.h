#pragma once
// A stored result row of the older framework: its items in position order, read back as TextItems
// (or AdTextItems). A long capture decodes to millions of items with a few hundred different
// texts, so an item keeps the number of its text in the row's table instead of the text itself and
// its length instead of its end: 16 bytes instead of 56, in an array that grows in place in huge
// pages (vyn::GrowingArray) with no copy of the items at each doubling. Fresh memory is slow on
// virtual machines: a third fewer bytes is a third fewer new pages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework-old/AnalyzerItems.h"
#include "framework/IndexIterator.h"
#include "platform/core/GrowingArray.h"

// How an item is kept: the item with the number of its text in place of the text. Each form
// answers its Start, End() (unless EndApart()), Kind(), Text() (unless TextApart()) and puts the
// item together again (With).
template <class Item>
struct StoredTextItem;

// A TextItem in 16 bytes: its start, its length, and the number of its text with the kind beside
// it. An item longer than 2^32 - 2 samples, or a text numbered from 2^24 - 1 on, is marked, and
// the list keeps its end or its text's number apart.
template <>
struct StoredTextItem<TextItem> {
    static constexpr std::uint32_t kLengthApart = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t kTextApart = (std::uint32_t{1} << 24) - 1;

    LONGLONG Start = 0;
    std::uint32_t Length = 0;
    std::uint32_t TextAndKind = 0;  // the text's number above the kind's 8 bits

    static StoredTextItem Of(const TextItem& item, std::uint32_t text)
    {
        // An end before the start wraps to a length that does not fit: it is kept apart too.
        const auto length = static_cast<unsigned long long>(item.End) - static_cast<unsigned long long>(item.Start);
        return {item.Start, length < kLengthApart ? static_cast<std::uint32_t>(length) : kLengthApart,
                (std::min(text, kTextApart) << 8) | item.Kind};
    }
    bool EndApart() const { return Length == kLengthApart; }
    LONGLONG End() const { return Start + Length; }
    bool TextApart() const { return (TextAndKind >> 8) == kTextApart; }
    std::uint32_t Text() const { return TextAndKind >> 8; }
    BYTE Kind() const { return static_cast<BYTE>(TextAndKind & 0xFF); }
    TextItem With(const CString& text, LONGLONG end) const { return {Start, end, text, Kind()}; }
};
static_assert(sizeof(StoredTextItem<TextItem>) == 16, "a stored item is 16 bytes");

template <>
struct StoredTextItem<AdTextItem> {
    LONGLONG Start = 0;
    LONGLONG EndPosition = 0;
    std::uint32_t TextNumber = 0;
    int KindValue = 0;
    int Value1 = 0;
    int Value2 = 0;

    static StoredTextItem Of(const AdTextItem& item, std::uint32_t text)
    {
        return {item.Start, item.End, text, item.Kind, item.Value1, item.Value2};
    }
    bool EndApart() const { return false; }
    LONGLONG End() const { return EndPosition; }
    bool TextApart() const { return false; }
    std::uint32_t Text() const { return TextNumber; }
    int Kind() const { return KindValue; }
    AdTextItem With(const CString& text, LONGLONG end) const { return {Start, end, text, KindValue, Value1, Value2}; }
};

template <class Item>
class TextItemList {
public:
    using Stored = StoredTextItem<Item>;
    using value_type = Item;

    // What a drawing reads of an item, and the item's index.
    struct Fields {
        LONGLONG Start = 0;
        LONGLONG End = 0;
        decltype(Item::Kind) Kind = 0;
        std::size_t Index = 0;
    };
    // The items as Fields, read in place (size(), empty(), operator[]).
    class FieldsView {
    public:
        explicit FieldsView(const TextItemList* list) : m_list(list) {}
        std::size_t size() const { return m_list->size(); }
        bool empty() const { return m_list->empty(); }
        Fields operator[](std::size_t i) const { return m_list->FieldsAt(i); }
        // Where the items lie: it changes when they move or go.
        const void* data() const { return m_list->m_items.data(); }

    private:
        const TextItemList* m_list;
    };

    // Reads the items as values: an item is put together from its stored form when it is read.
    using const_iterator = IndexIterator<TextItemList, Item>;

    TextItemList() = default;
    explicit TextItemList(const std::vector<Item>& items)
    {
        m_items.reserve(items.size());
        for (const Item& item : items)
            push_back(item);
    }

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    Item operator[](std::size_t i) const { return m_items[i].With(m_texts[TextNumberAt(i)], EndAt(i)); }
    Item at(std::size_t i) const
    {
        if (i >= size()) throw std::out_of_range("result item index");
        return (*this)[i];
    }
    Item front() const { return (*this)[0]; }
    Item back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The items' Start, End and Kind, and an item's text, for reading a row without putting its
    // items together (the drawing).
    FieldsView StoredItems() const { return FieldsView(this); }
    const CString& TextOf(const Fields& item) const { return m_texts[TextNumberAt(item.Index)]; }

    void push_back(const Item& item) { PushNumbered(item, TextNumber(item.Text)); }
    // An item with the number TextNumber gave for its text (its Text is not read): a decoder that
    // writes the same few texts millions of times looks each up once.
    void PushNumbered(const Item& item, std::uint32_t text)
    {
        const Stored stored = Stored::Of(item, text);
        if (stored.EndApart()) m_endsApart[m_items.size()] = item.End;
        if (stored.TextApart()) m_textsApart[m_items.size()] = text;
        if (stored.EndApart() || (!m_items.empty() && Before(stored, m_items.back()))) m_inOrderWithTexts = false;
        m_items.push_back(stored);
    }
    void pop_back()
    {
        m_items.pop_back();
        if (!m_endsApart.empty()) m_endsApart.erase(m_items.size());
        if (!m_textsApart.empty()) m_textsApart.erase(m_items.size());
    }
    void reserve(std::size_t count) { m_items.reserve(count); }
    // The items and their texts go; the items' memory stays for the next decode.
    void clear()
    {
        m_items.clear();
        m_texts.clear();
        m_numbers.clear();
        m_endsApart.clear();
        m_textsApart.clear();
        m_inOrderWithTexts = true;
    }

    // Every item has a text and none comes before the one before it (by start, then end): the
    // list reads as it lies. Kept as the items come, while the last one is in the cache (a long
    // row is more memory than the cache holds); an item taken off keeps the answer.
    bool InOrderWithTexts() const { return m_inOrderWithTexts; }

    // The number of `text` in the table, added when new. A row holds at most 2^32 texts.
    std::uint32_t TextNumber(const CString& text)
    {
        const auto [entry, added] = m_numbers.try_emplace(text.str(), static_cast<std::uint32_t>(m_texts.size()));
        if (added) {
            if (m_texts.size() > std::numeric_limits<std::uint32_t>::max()) {
                m_numbers.erase(entry);
                throw std::length_error("more than 2^32 different item texts in one row");
            }
            if (text.IsEmpty()) m_inOrderWithTexts = false;  // an item is about to have it
            m_texts.push_back(text);
        }
        return entry->second;
    }

private:
    // Item a comes before item b (by start, then end; neither's end kept apart).
    static bool Before(const Stored& a, const Stored& b)
    {
        return a.Start < b.Start || (a.Start == b.Start && a.End() < b.End());
    }
    LONGLONG EndAt(std::size_t i) const { return m_items[i].EndApart() ? m_endsApart.at(i) : m_items[i].End(); }
    std::uint32_t TextNumberAt(std::size_t i) const
    {
        return m_items[i].TextApart() ? m_textsApart.at(i) : m_items[i].Text();
    }
    Fields FieldsAt(std::size_t i) const { return {m_items[i].Start, EndAt(i), m_items[i].Kind(), i}; }

    vyn::GrowingArray<Stored> m_items;
    std::vector<CString> m_texts;  // each text once
    std::unordered_map<std::string, std::uint32_t> m_numbers;
    // By item index: the ends and text numbers the stored form has no room for.
    std::unordered_map<std::size_t, LONGLONG> m_endsApart;
    std::unordered_map<std::size_t, std::uint32_t> m_textsApart;
    bool m_inOrderWithTexts = true;
};
