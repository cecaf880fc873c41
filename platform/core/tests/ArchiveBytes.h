#pragma once
// Stores into and loads from an archive over a memory file, for tests that check exact bytes.
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace vyn::coretest {

using Bytes = std::vector<BYTE>;

template <typename Fn>
Bytes Store(Fn&& write)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
    return file.Data();
}

template <typename Fn>
void Load(const Bytes& bytes, Fn&& read)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
}

}  // namespace vyn::coretest
