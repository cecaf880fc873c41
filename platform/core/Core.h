#pragma once
// Everything of the platform core in one include, the way product code uses it.
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CString.h"
#include "platform/core/CodePage.h"
#include "platform/core/Collections.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Export.h"
#include "platform/core/Guid.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Types.h"
