#include "platform/core/Collections.h"

CMapStringToString::CMapStringToString(INT_PTR /*blockSize*/) {}

BOOL CMapStringToString::Lookup(const char* key, CString& value) const
{
    const auto it = m_map.find(CString(key));
    if (it == m_map.end()) return FALSE;
    value = it->second;
    return TRUE;
}

void CMapStringToString::SetAt(const char* key, const char* value) { m_map[CString(key)] = CString(value); }

CString& CMapStringToString::operator[](const char* key) { return m_map[CString(key)]; }

BOOL CMapStringToString::RemoveKey(const char* key) { return m_map.erase(CString(key)) ? TRUE : FALSE; }

// A position is the address of a map node's entry: nodes of a std::map stay where they are while
// other entries come and go, so a position stays valid until its own entry is removed.
POSITION CMapStringToString::PositionOf(Map::const_iterator it) const
{
    if (it == m_map.end()) return nullptr;
    return reinterpret_cast<POSITION>(const_cast<Map::value_type*>(&*it));
}

POSITION CMapStringToString::GetStartPosition() const { return PositionOf(m_map.begin()); }

void CMapStringToString::GetNextAssoc(POSITION& position, CString& key, CString& value) const
{
    if (!position) throw CInvalidArgException("map position at the end");
    const auto* entry = reinterpret_cast<const Map::value_type*>(position);
    auto it = m_map.find(entry->first);
    if (it == m_map.end() || &*it != entry) throw CInvalidArgException("stale map position");
    key = it->first;
    value = it->second;
    position = PositionOf(++it);
}
