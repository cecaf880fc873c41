#pragma once
// Where the blocks of the capture document's plug-in section lie. The section ends the file, and
// both its count and the size in front of each plug-in's settings say where the blocks are. A
// section whose blocks, read one after the other, are as many as the count and end exactly at the
// end of the file reads as written. Any other section is damaged: every way one damage could have
// made it (the file cut short, one byte of the count, of an id, of its length or of a size changed)
// is worked out, and only what all of them agree on is read, and only when one of them is a cut,
// a changed id byte or a field changed in one bit: a field changed in more bits only casts doubt.
// A plug-in whose id all of them hold at a block's start but not all can read is named as lost,
// and what they disagree on is neither read nor named. Whatever is not read stays the file's own
// bytes (see CPlugList).
// Bytes that follow the blocks the count names and are no block themselves were put there (or are
// what a smaller size left of its block): the counted blocks are read, and what follows is told.
// Whatever the explanations agree on, a block that frames as written in the run from the section's
// start and that its installed plug-in reads whole is read: doubt about the count or the bytes after
// never leaves such a block unread. Every other block any explanation, the run as written or a run
// of whole blocks to the end of the file holds is named by the id its bytes hold, unless a block
// read or kept holds its bytes or its id.
// A section that frames exactly can still hold one changed size: a block made longer swallows the
// start of the next, and what follows may frame as a block of its own. Its plug-in then stops
// reading short of the block's end; the size of such a block is in doubt, and the section is read
// as above when a changed byte of that size also explains it.
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/core/Types.h"

// One plug-in's block: its id (length prefix, then the id's bytes), the settings' size, the settings.
struct PlugBlockFrame {
    size_t start = 0;  // the id's length prefix
    size_t idStart = 0;
    size_t idLength = 0;
    size_t settingsStart = 0;
    size_t settingsSize = 0;
    size_t End() const { return settingsStart + settingsSize; }
    bool operator==(const PlugBlockFrame&) const = default;
};

struct PlugSectionLayout {
    // The blocks that can be read, in file order.
    std::vector<PlugBlockFrame> blocks;
    // Blocks whose id is certain but whose settings cannot be read (settingsSize 0).
    std::vector<PlugBlockFrame> lost;
    // Plug-ins may be lost that `lost` cannot name.
    bool unaccounted = false;
    // The section is not exactly as written. Even when every block was found, some explanation was
    // needed to find them, so it is never certain that nothing else was there.
    bool damaged = false;
    // Why the blocks are not exactly as written (for the trace); empty when they are.
    const char* repair = "";
    // What the user is told of the count: the blocks found as written when they run from the
    // section's start exactly to its end but are not as many as the count says (-1 otherwise), and
    // the bytes that follow the last whole block when at least the blocks counted came before them.
    long long blocksFound = -1;
    size_t bytesAfterBlocks = 0;
};

// How the plug-in installed for a block's id takes the block's settings.
enum class SettingsRead {
    NoReader,    // none is installed
    Whole,       // it reads every byte
    Refused,     // it refuses them or reads past their end
    StopsShort,  // it reads fewer bytes than the block holds
};
using HowBlockReads = std::function<SettingsRead(const PlugBlockFrame&)>;

// The blocks of a section whose count is `count` and whose blocks are `bytes` (from just after the
// count to the end of the file). `howReads` is asked of a block where one changed byte of its size
// would frame the section as well as the size written: in a section that frames exactly, a block
// whose plug-in stops short may have been made longer; in one whose counted blocks are followed by
// bytes that are no block, a block whose plug-in does not read it whole may have been made shorter.
// Without it every size is taken as written.
PlugSectionLayout FindPlugBlocks(int count, const std::vector<BYTE>& bytes, const HowBlockReads& howReads = {});

// The whole blocks as written that run from `from` exactly to `end` of `bytes` (a section's
// blocks); none when they do not.
std::vector<PlugBlockFrame> WholeBlocksIn(const std::vector<BYTE>& bytes, size_t from, size_t end);
