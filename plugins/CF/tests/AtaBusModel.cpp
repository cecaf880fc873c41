/*
 * Rebuilds the list of register accesses from raw samples, as a reference to compare decoded rows
 * with. ModelAtaAccesses walks the changes of the two strobes, opens an access at a fall, where
 * RegisterName reads the address lines, and completes it with the data at the rise. The accesses
 * come out in order of their falls.
 */
#include "AtaBusModel.h"

namespace {

// The task-file registers by A2..A0: what a read returns, what a write sets.
const char* const kReadRegisters[8] = {"DATA REG",         "ERROR REG",         "SECTOR COUNT REG", "SECTOR REG",
                                       "CYLINDER LOW REG", "CYLINDER HIGH REG", "DEVICE HEAD REG",  "STATUS REG"};
const char* const kWriteRegisters[8] = {"DATA REG",         "FEATURE REG",       "SECTOR COUNT REG", "SECTOR REG",
                                        "CYLINDER LOW REG", "CYLINDER HIGH REG", "DEVICE HEAD REG",  "COMMAND REG"};

bool Level(const ChannelMask& sample, int channel) { return sample.test(static_cast<size_t>(channel)); }

std::string RegisterName(const ChannelMask& sample, const AtaBusLines& lines, bool write)
{
    // The three address lines form the table index, lowest line first: lines high, low, high give
    // 5, the cylinder high register.
    const int a = (Level(sample, lines.a0) ? 1 : 0) | (Level(sample, lines.a0 + 1) ? 2 : 0) |
                  (Level(sample, lines.a0 + 2) ? 4 : 0);
    // Exactly one chip select must be low; with both low or both high the name stays empty, though
    // the access is still listed.
    const bool commandBlock = !Level(sample, lines.cs0) && Level(sample, lines.cs1);
    const bool controlBlock = Level(sample, lines.cs0) && !Level(sample, lines.cs1);
    if (commandBlock) return write ? kWriteRegisters[a] : kReadRegisters[a];
    if (controlBlock && a == 6) return write ? "CONTROL REG" : "ASTATUS REG";
    return {};
}

}  // namespace

std::vector<AtaAccess> ModelAtaAccesses(ISampleSource& source, const AtaBusLines& lines)
{
    ChannelMask strobes;
    strobes.set(static_cast<size_t>(lines.iord)).set(static_cast<size_t>(lines.iowr));
    std::vector<AtaAccess> accesses;
    LONGLONG pos = 0;
    ChannelMask sample = source.GetSample(0);
    for (;;) {
        LONGLONG next = pos;
        const ChannelMask now = source.NextChange(&next, strobes);
        // A position that has not moved means no strobe change is left.
        if (next == pos) break;
        pos = next;
        // Both strobes are tested at each change, since they may change on the same sample.
        for (bool write : {false, true}) {
            const int strobe = write ? lines.iowr : lines.iord;
            if (Level(sample, strobe) && !Level(now, strobe)) {  // the strobe fell
                AtaAccess access;
                access.fall = pos;
                access.write = write;
                access.name = RegisterName(now, lines, write);
                accesses.push_back(access);
            }
            // The rise completes the latest access whichever strobe opened it, so pulses must not
            // overlap. A rise before the first fall is ignored.
            if (!Level(sample, strobe) && Level(now, strobe) && !accesses.empty()) {  // it rose
                AtaAccess& last = accesses.back();
                last.rise = pos;
                // The last sample with the strobe still low is read, because the bus may already
                // change at the rise.
                const ChannelMask held = source.GetSample(pos - 1);
                for (int b = 0; b < 16; ++b)
                    if (Level(held, lines.d0 + b)) last.data |= 1u << b;
            }
        }
        sample = now;
    }
    return accesses;
}
