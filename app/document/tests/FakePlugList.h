#pragma once
// A plug-in list of fake plug-ins for the document's tests: each stores a few ints, and can be
// made to refuse its settings or to read more or fewer than it wrote.
#include <memory>
#include <vector>

#include "document/PlugList.h"
#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"

// A plug-in whose settings are `ints` ints.
class FakeEntry : public IPlugSectionEntry {
public:
    FakeEntry(const char* id, int ints) : m_id(id), m_ints(ints) {}
    CString GetId() override { return m_id; }
    int MeasureSettings() override { return 4 * m_ints; }
    BOOL SerializeSettings(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            for (int i = 0; i < m_ints; ++i)
                ar << value + i;
            return TRUE;
        }
        if (refuse) return FALSE;
        if (raise) throw CInvalidArgException("no such signal");
        ar >> value;
        for (int i = 1; i < m_ints + extraReads; ++i) {
            int ignored = 0;
            ar >> ignored;
        }
        ++loads;
        return TRUE;
    }
    void SetUsed() override { used = true; }
    int value = 0;
    int loads = 0;
    int extraReads = 0;
    bool refuse = false;
    bool raise = false;  // raises an error of its own while reading
    bool used = false;

private:
    CString m_id;
    int m_ints;
};

class FakePlugList : public CPlugList {
public:
    std::vector<std::unique_ptr<FakeEntry>> entries;
    int discovered = 0;
    int removed = 0;
    bool dropUnused = false;  // RemoveUnused drops the entries not in use, as the plug-in host does

protected:
    void DiscoverPlugs() override { ++discovered; }
    void RemoveUnused() override
    {
        ++removed;
        if (dropUnused) std::erase_if(entries, [](const std::unique_ptr<FakeEntry>& e) { return !e->used; });
    }
    std::vector<IPlugSectionEntry*> Entries() override
    {
        std::vector<IPlugSectionEntry*> list;
        for (auto& e : entries)
            list.push_back(e.get());
        return list;
    }
};
