#pragma once
// An independent model of the True-IDE register interface, written from the ATA definition of
// the task file: each IORD# or IOWR# low pulse is one register access; at the strobe's fall the
// chip selects and A2..A0 name the register (CS0# low: the command block, A2..A0 its register;
// CS1# low with A2..A0 = 6: Alternate Status / Device Control), and the data bus holds the
// value while the strobe is low. It knows nothing of the plug-in's decoder.
#include <string>
#include <vector>

#include "ISampleSource.h"

struct AtaBusLines {
    int a0 = 0;  // A0, A1, A2 on a0..a0 + 2
    int cs0 = 3, cs1 = 4;
    int d0 = 5;  // D0..D15 on d0..d0 + 15
    int iord = 21, iowr = 22;
};

struct AtaAccess {
    LONGLONG fall = 0, rise = 0;
    bool write = false;
    std::string name;  // the register's name in the plug-in's words ("STATUS REG"); empty for none
    unsigned data = 0;
};

std::vector<AtaAccess> ModelAtaAccesses(ISampleSource& source, const AtaBusLines& lines);
