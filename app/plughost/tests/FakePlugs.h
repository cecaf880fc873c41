#pragma once
// What the plug-in host's tests share: the fake plug-ins put into a Plug folder, and the value a
// fake keeps in its settings record.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

// Copies the named fake plug-ins ("Alpha" ...) from where the build put them into the folder,
// which is made when missing.
inline void CopyFakePlugs(const std::filesystem::path& fakes, const std::filesystem::path& plugFolder,
                          const std::vector<std::string>& names)
{
    std::filesystem::create_directories(plugFolder);
    for (const std::string& name : names)
        std::filesystem::copy_file(fakes / (name + ".plu"), plugFolder / (name + ".plu"));
}

// The value field of a fake's settings record (after its version), read from a plug-in entry.
template <class Entry>
int ValueOf(Entry& entry)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    entry.SerializeSettings(ar);
    ar.Close();
    return *reinterpret_cast<const int*>(file.Data().data() + 4);
}
