#pragma once
// The outcome of a parity or check-byte test drawn as "Error" (0) or "Right" (1); other values
// show as the formatted value. Shared by the plug-ins that show check results.
#include "framework/DrawItems.h"

inline constexpr int kCheckFailed = 0;
inline constexpr int kCheckPassed = 1;

// The names of the two outcomes, for the kit's item styles (ItemShape::Enum).
inline const std::vector<EnumEntry>& CheckResultNames()
{
    static const std::vector<EnumEntry> names{{kCheckFailed, "Error"}, {kCheckPassed, "Right"}};
    return names;
}

class CCheckResultItem : public CEnumItem {
public:
    explicit CCheckResultItem(const COLORREF* colour) : CEnumItem(colour, CheckResultNames()) {}
};
