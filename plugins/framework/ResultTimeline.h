#pragma once
// The decoded items of one output row, in position order and without gaps: what a decoder fills
// and what Draw and the exports read. How the items are packed is the store's business
// (TimelineStore.h): this is all a decoder or a host needs. The operations go inline to the
// store's, so a decoder's loop writes its items as fast as the store can.
#include <cstddef>

#include "framework/IndexIterator.h"
#include "framework/ResultItem.h"
#include "framework/TimelineStore.h"
#include "platform/core/Types.h"

class ResultTimeline {
public:
    // The items by value, in order.
    using Iterator = IndexIterator<ResultTimeline, ResultItem>;
    // Reads the items in order; see below.
    class Reader;

    // Keeps the timeline gap-free from position 0: an item ending before the last end is dropped,
    // a gap before the item is filled with an idle item, an overlapping start is moved to the last
    // end (an item ending exactly there becomes an empty item at the last end).
    [[gnu::always_inline]] void Append(int type, int value, LONGLONG start, LONGLONG end)
    {
        m_store.Append(type, value, start, end);
    }
    // A plain push, for items that lie inside an item appended before (fields of a frame).
    [[gnu::always_inline]] void Push(const ResultItem& item) { m_store.Push(item); }
    // The same for `count` items in order (a frame's fields at once).
    void Push(const ResultItem* items, std::size_t count) { m_store.Push(items, count); }
    // Appends the first item as Append does, then pushes the rest as Push does: a frame and its
    // fields, or items that tile one another, the way decoders add most of what they find.
    template <class... Rest>
    [[gnu::always_inline]] void AppendGroup(const ResultItem& first, const Rest&... rest)
    {
        m_store.AppendGroup(first, rest...);
    }
    // Index of the last item starting at or before position; 0 when empty or before the first.
    std::size_t FindAt(LONGLONG position) const { return m_store.FindAt(position); }
    // Removes and returns the last item (an empty item at 0 when there is none).
    ResultItem TakeLast() { return m_store.TakeLast(); }
    // A decoder that reads its own items back may correct an item's value.
    void SetValue(std::size_t index, int value) { m_store.SetValue(index, value); }
    void Clear() { m_store.Clear(); }
    // Room for `count` items, taken now rather than as they come.
    void Reserve(std::size_t count) { m_store.Reserve(count); }

    bool IsEmpty() const { return m_store.IsEmpty(); }
    std::size_t Size() const { return m_store.Size(); }
    [[gnu::always_inline]] ResultItem operator[](std::size_t index) const { return m_store[index]; }
    [[gnu::always_inline]] LONGLONG StartOf(std::size_t index) const { return m_store.StartOf(index); }
    ResultItem Last() const { return m_store.Last(); }
    [[gnu::always_inline]] LONGLONG LastEnd() const { return m_store.LastEnd(); }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, Size()}; }

private:
    TimelineStore m_store;
};

// Reads a timeline's items in order from a given one on, faster than by index: for walks over
// many items, such as listings. The timeline must not change while it is read.
class ResultTimeline::Reader {
public:
    explicit Reader(const ResultTimeline& timeline, std::size_t from = 0) : m_reader(timeline.m_store, from) {}
    // The next items, up to `most`, into `items`: how many (0 after the last). A run may stop
    // before `most` with items still to come.
    std::size_t Read(ResultItem* items, std::size_t most) { return m_reader.Read(items, most); }
    // The next item; false after the last.
    bool Next(ResultItem* item) { return m_reader.Next(item); }

private:
    TimelineStore::Reader m_reader;
};
