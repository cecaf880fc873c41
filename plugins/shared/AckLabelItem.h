#pragma once
// An acknowledge drawn as "ACK" (0) or "NACK" (1); other values show as the formatted value.
// Shared by the plug-ins that show acknowledges (the I2C core, DSA).
#include "framework/DrawItems.h"

inline constexpr int kAcknowledged = 0;
inline constexpr int kNotAcknowledged = 1;

// The names of the two answers, for the kit's item styles (ItemShape::Enum).
inline const std::vector<EnumEntry>& AckLabelNames()
{
    static const std::vector<EnumEntry> names{{kAcknowledged, "ACK"}, {kNotAcknowledged, "NACK"}};
    return names;
}

class CAckLabelItem : public CEnumItem {
public:
    explicit CAckLabelItem(const COLORREF* colour) : CEnumItem(colour, AckLabelNames()) {}
};
