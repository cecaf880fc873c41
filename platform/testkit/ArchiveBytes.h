#pragma once
// The bytes that a writer puts into an archive, for tests of what an object stores:
//   ArchiveBytes([&](CArchive& ar) { list.SerializePlugList(ar); })
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace vyn::testkit {

template <typename Write>
std::vector<BYTE> ArchiveBytes(Write&& write)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
    return file.Data();
}

}  // namespace vyn::testkit
