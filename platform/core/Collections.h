#pragma once
// The class library's growable arrays and its string-to-string map, with their archive forms.
// Indexes are checked: an index outside the array raises CInvalidArgException.
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

// Archive form of array elements: plain records are stored as their bytes, strings in the
// archive's counted form. Product code adds an overload for a record with its own layout.
template <typename T>
requires(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>) void SerializeElements(CArchive& ar, T* elements,
                                                                                          INT_PTR count)
{
    // In blocks, so that an array above 4 GiB never overflows the archive's 32-bit sizes.
    constexpr size_t kBlockBytes = size_t{1} << 30;
    auto* bytes = reinterpret_cast<BYTE*>(elements);
    size_t left = sizeof(T) * static_cast<size_t>(count);
    while (left > 0) {
        const auto block = static_cast<UINT>(left < kBlockBytes ? left : kBlockBytes);
        if (ar.IsStoring()) {
            ar.Write(bytes, block);
        } else {
            ar.ReadExact(bytes, block);
        }
        bytes += block;
        left -= block;
    }
}

inline void SerializeElements(CArchive& ar, CString* elements, INT_PTR count)
{
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring()) {
            ar << elements[i];
        } else {
            ar >> elements[i];
        }
    }
}

// The fewest bytes one element takes in an archive, to reject a count no file could hold before
// anything is allocated. Numbers take their size; a record may have its own, shorter form, so it
// is only known to take at least one byte (the allocation then stays proportional to the file).
template <typename T>
constexpr ULONGLONG MinArchivedElementSize()
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return sizeof(T);
    } else {
        return 1;
    }
}

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray {
public:
    CArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_items.empty(); }

    // New elements are value-initialised (zero for plain records). nGrowBy is accepted as the
    // class library has it; growth is left to the vector.
    void SetSize(INT_PTR newSize, INT_PTR /*growBy*/ = -1)
    {
        if (newSize < 0) throw CInvalidArgException("negative array size");
        m_items.resize(static_cast<size_t>(newSize));
    }
    void FreeExtra() { m_items.shrink_to_fit(); }
    void RemoveAll() { m_items.clear(); }

    const TYPE& GetAt(INT_PTR index) const { return m_items[Checked(index)]; }
    TYPE& GetAt(INT_PTR index) { return m_items[Checked(index)]; }
    void SetAt(INT_PTR index, ARG_TYPE element) { m_items[Checked(index)] = element; }
    TYPE& ElementAt(INT_PTR index) { return m_items[Checked(index)]; }
    const TYPE& ElementAt(INT_PTR index) const { return m_items[Checked(index)]; }
    TYPE& operator[](INT_PTR index) { return m_items[Checked(index)]; }
    const TYPE& operator[](INT_PTR index) const { return m_items[Checked(index)]; }

    // The elements in one block; null when the array is empty.
    TYPE* GetData() { return m_items.empty() ? nullptr : m_items.data(); }
    const TYPE* GetData() const { return m_items.empty() ? nullptr : m_items.data(); }

    // Sets the element at index, growing the array when index is at or past its end.
    void SetAtGrow(INT_PTR index, ARG_TYPE element)
    {
        if (index < 0) throw CInvalidArgException("negative array index");
        TYPE copy = element;  // element may refer into this array, which may move as it grows
        if (index >= GetSize()) SetSize(index + 1);
        m_items[static_cast<size_t>(index)] = std::move(copy);
    }
    INT_PTR Add(ARG_TYPE element)
    {
        m_items.push_back(element);
        return GetUpperBound();
    }
    // Appends a copy of every element of source; returns the index of the first one added.
    INT_PTR Append(const CArray& source)
    {
        const INT_PTR first = GetSize();
        if (&source == this) {
            m_items.reserve(m_items.size() * 2);
            m_items.insert(m_items.end(), m_items.begin(), m_items.begin() + first);
        } else {
            m_items.insert(m_items.end(), source.m_items.begin(), source.m_items.end());
        }
        return first;
    }
    void Copy(const CArray& source)
    {
        if (&source != this) m_items = source.m_items;
    }

    // Inserts count copies of element before index; an index at or past the end grows the
    // array to index first, as the class library does.
    void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1)
    {
        if (index < 0 || count < 0) throw CInvalidArgException("bad array insertion");
        if (index > GetSize()) SetSize(index);
        const TYPE copy = element;  // element may refer into this array
        m_items.insert(m_items.begin() + index, static_cast<size_t>(count), copy);
    }
    void InsertAt(INT_PTR index, const CArray* source)
    {
        if (!source || index < 0) throw CInvalidArgException("bad array insertion");
        if (index > GetSize()) SetSize(index);
        const std::vector<TYPE> copy = source->m_items;
        m_items.insert(m_items.begin() + index, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR index, INT_PTR count = 1)
    {
        if (index < 0 || count < 0 || index + count > GetSize()) {
            throw CInvalidArgException("array index out of range");
        }
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }

    // The class library's form: the element count (WriteCount), then the elements.
    void Serialize(CArchive& ar)
    {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
        } else {
            const DWORD_PTR count = ar.ReadCount();
            ar.EnsureRemaining(static_cast<ULONGLONG>(count) * MinArchivedElementSize<TYPE>());
            SetSize(static_cast<INT_PTR>(count));
        }
        SerializeElements(ar, GetData(), GetSize());
    }

    // Range-for over the elements.
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    size_t Checked(INT_PTR index) const
    {
        if (index < 0 || index >= GetSize()) throw CInvalidArgException("array index out of range");
        return static_cast<size_t>(index);
    }

    std::vector<TYPE> m_items;
};

class CStringArray : public CArray<CString, const CString&> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CWordArray : public CArray<WORD, WORD> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CPtrArray : public CArray<void*, void*> {};

// An opaque iteration position, null at the end.
struct __POSITION {};
using POSITION = __POSITION*;

// Case-sensitive string map. Iteration runs in key order; GetNextAssoc has already moved past
// the entry it returns, so that entry may be removed during the walk.
class PLATFORM_API CMapStringToString {
public:
    explicit CMapStringToString(INT_PTR blockSize = 10);

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_map.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_map.empty(); }

    BOOL Lookup(const char* key, CString& value) const;
    void SetAt(const char* key, const char* value);
    CString& operator[](const char* key);  // inserts an empty value when the key is new
    BOOL RemoveKey(const char* key);
    void RemoveAll() { m_map.clear(); }
    // Accepted as the class library has them; the map sizes itself.
    void InitHashTable(UINT /*size*/, BOOL /*allocNow*/ = TRUE) {}

    POSITION GetStartPosition() const;
    void GetNextAssoc(POSITION& position, CString& key, CString& value) const;

    auto begin() const { return m_map.begin(); }
    auto end() const { return m_map.end(); }

private:
    using Map = std::map<CString, CString>;
    POSITION PositionOf(Map::const_iterator it) const;

    Map m_map;
};
