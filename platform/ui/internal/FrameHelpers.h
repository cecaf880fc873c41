#pragma once
// Inside the UI layer only: small helpers the frame, document and recent-file code share.
#include <algorithm>

#include "platform/core/CString.h"

namespace vyn::ui {

// The file name part of a path written with either separator.
inline CString FileNameOf(const CString& path)
{
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return path.Mid(slash + 1);
}

}  // namespace vyn::ui
