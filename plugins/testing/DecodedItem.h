#pragma once
// One decoded item as the tool exports hand it over (PlugToolAccess.h): what plugrun prints and
// the plug-in tests compare.
#include <string>

#include "platform/core/Types.h"

struct DecodedItem {
    int row = 0;
    int type = 0;
    int value = 0;
    LONGLONG start = 0;
    LONGLONG end = 0;
    std::string text;
    bool operator==(const DecodedItem&) const = default;
};

// The same as handed over, without a copy of the text: valid during the call that hands it.
struct DecodedItemView {
    int row = 0;
    int type = 0;
    int value = 0;
    LONGLONG start = 0;
    LONGLONG end = 0;
    const char* text = "";
};
