#pragma once
// The build writes stand-ins for the analyzers' outside files, so that the simulated analyzers run
// out of the box: configuration images that begin with kStandInImageMark (drivers/sim and
// drivers/sim/gen2 write them) and trigger programs that begin with the stand-in compiler's tag
// (drivers/sim/gen2/StandInTrigger.h). A real analyzer cannot use either: loaded into it, an image
// would leave it unconfigured and a program would trigger on nothing, with no word to the user. A
// driver asks here before it loads one, and refuses a stand-in as it refuses an image or program
// it cannot use, unless its pipes lead to the simulated bus.
#include <cstddef>

namespace portlib {

inline constexpr char kStandInImageMark[] = "vynTrace simulator stand-in ";

enum class StandInKind { Image, TriggerProgram };

// True when the bytes begin as the simulators' stand-in of that kind does.
bool IsSimulatorStandIn(StandInKind kind, const void* bytes, size_t size);

// True when the bytes are the simulators' stand-in and the pipes lead to a real analyzer; the
// trace (area `traceArea`) then says that `source` (the image file, or the compiler that wrote the
// program) is the simulators' stand-in.
bool RefuseSimulatorStandIn(StandInKind kind, const void* bytes, size_t size, const char* traceArea,
                            const char* source);

}  // namespace portlib
