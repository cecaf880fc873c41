#pragma once
// What the plug-in host's tests share: the fake plug-ins put into a Plug folder, and the value a
// fake keeps in its settings record.
#include <filesystem>
#include <string>
#include <vector>

#include "PlugEntry.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

// Copies the named fake plug-ins ("Alpha" ...) into the folder, which is made when missing.
inline void CopyFakePlugs(const std::filesystem::path& plugFolder, const std::vector<std::string>& names)
{
    std::filesystem::create_directories(plugFolder);
    for (const std::string& name : names)
        std::filesystem::copy_file(std::filesystem::path(VYN_FAKE_PLUG_DIR) / (name + ".plu"),
                                   plugFolder / (name + ".plu"));
}

// The value field of a fake's settings record (after its version).
inline int ValueOf(CPlugEntry& entry)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    entry.SerializeSettings(ar);
    ar.Close();
    return *reinterpret_cast<const int*>(file.Data().data() + 4);
}
