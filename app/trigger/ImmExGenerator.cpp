// Writes the default trigger table file: the immediate trigger's records, raw.
//   immex_generator <output file>
#include <cstdio>

#include "platform/core/CFile.h"
#include "trigger/DefaultTriggerTable.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    try {
        const TriggerStep step = MakeImmediateTriggerStep();
        CFile file(argv[1], CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        file.Write(&step, sizeof(step));
        file.Close();
    } catch (const CException& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
