#pragma once
// A plug-in's section of a capture document as bytes: what its Serialize stores, and a load of
// given bytes, for the tests of the section's layout and of records it refuses.
#include <vector>

#include "ILogicPlug.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

inline std::vector<BYTE> StorePlugSection(ILogicPlug& plug)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        plug.Serialize(&ar);
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

inline BOOL LoadPlugSection(ILogicPlug& plug, std::vector<BYTE> bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return plug.Serialize(&ar);
}
