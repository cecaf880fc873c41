// A tiny library for the core tests: throws the platform's exceptions from another module.
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

VYN_EXPORT void VynTestReadPastEnd()
{
    CMemFile file;
    CArchive ar(&file, CArchive::load);
    int value = 0;
    ar >> value;
}

VYN_EXPORT void VynTestOpenMissing(const char* path) { CFile file(path, CFile::modeRead); }
