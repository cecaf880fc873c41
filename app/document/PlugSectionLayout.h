#pragma once
// Where the blocks of the capture document's plug-in section lie. The section ends the file, and
// both its count and the size in front of each plug-in's settings say where the blocks are: a frame
// field that damage got wrong shows as the two disagreeing, and one wrong field can be told from
// the others. What cannot be told apart is left unread and named, never guessed.
#include <cstddef>
#include <vector>

#include "platform/core/Types.h"

// One plug-in's block: its id (length prefix, then the id's bytes), the settings' size, the settings.
struct PlugBlockFrame {
    size_t idStart = 0;
    size_t idLength = 0;
    size_t settingsStart = 0;
    size_t settingsSize = 0;
    size_t End() const { return settingsStart + settingsSize; }
};

struct PlugSectionLayout {
    // The blocks that can be read, in file order.
    std::vector<PlugBlockFrame> blocks;
    // Blocks whose id can be read but whose settings cannot be found (settingsSize 0).
    std::vector<PlugBlockFrame> lost;
    // Part of the section could not be told into blocks: plug-ins may be lost that `lost` cannot name.
    bool unaccounted = false;
    // Why the blocks are not exactly as written (for the trace); empty when they are.
    const char* repair = "";
};

// The blocks of a section whose count is `count` and whose blocks are `bytes` (from just after the
// count to the end of the file).
PlugSectionLayout FindPlugBlocks(int count, const std::vector<BYTE>& bytes);
