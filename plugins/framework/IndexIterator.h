/*
 * Stepping, arithmetic and comparison work on the index alone, and the list is touched when an
 * item is read. The list is not owned and must outlive its iterators. Comparisons ignore the list,
 * so both ends of a range must come from the same one.
 */
#pragma once
// A random-access iterator over a list whose items are formed when read (kept packed, returned by
// value): it holds the list and an index, and reads `list[index]`. For range loops and the
// standard algorithms over such lists.
#include <compare>
#include <cstddef>
#include <iterator>

template <class List, class Item>
class IndexIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using reference = Item;
    // Holds the item formed for operator->, since there is no stored item to point at; it lives
    // until the end of the full expression.
    struct pointer {
        Item item;
        const Item* operator->() const { return &item; }
    };

    IndexIterator() = default;
    IndexIterator(const List* list, std::size_t index) : m_list(list), m_index(index) {}
    Item operator*() const { return (*m_list)[m_index]; }
    pointer operator->() const { return {**this}; }
    Item operator[](difference_type n) const { return (*m_list)[Offset(n)]; }
    IndexIterator& operator++() { return ++m_index, *this; }
    // The returned copy takes the index from before the step.
    IndexIterator operator++(int) { return {m_list, m_index++}; }
    IndexIterator& operator--() { return --m_index, *this; }
    IndexIterator operator--(int) { return {m_list, m_index--}; }
    IndexIterator& operator+=(difference_type n) { return m_index = Offset(n), *this; }
    IndexIterator& operator-=(difference_type n) { return m_index = Offset(-n), *this; }
    friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
    friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
    friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const IndexIterator& a, const IndexIterator& b)
    {
        // Converted before subtracting, so index 2 minus index 5 gives -3 and not a huge unsigned
        // number.
        return static_cast<difference_type>(a.m_index) - static_cast<difference_type>(b.m_index);
    }
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.m_index == b.m_index; }
    friend auto operator<=>(const IndexIterator& a, const IndexIterator& b) { return a.m_index <=> b.m_index; }

private:
    std::size_t Offset(difference_type n) const
    {
        // The sum is signed, so n = -2 takes index 5 to 3; nothing checks the range.
        return static_cast<std::size_t>(static_cast<difference_type>(m_index) + n);
    }

    // Null after default construction; such an iterator must be assigned before it is read.
    const List* m_list = nullptr;
    std::size_t m_index = 0;
};
