#include "StandInGuard.h"

#include <cstring>
#include <string_view>

#include "drivers/sim/gen2/StandInTrigger.h"
#include "platform/core/Trace.h"
#include "platform/usb/UsbPort.h"

namespace portlib {

namespace {

std::string_view MarkOf(StandInKind kind)
{
    if (kind == StandInKind::Image) return kStandInImageMark;
    // The length is given explicitly, so the whole tag array is compared, whereas the image mark
    // ends before its terminating zero.
    return {vynsim::standin::kProgramTag, sizeof vynsim::standin::kProgramTag};
}

}  // namespace

bool IsSimulatorStandIn(StandInKind kind, const void* bytes, size_t size)
{
    const std::string_view mark = MarkOf(kind);
    // The size is tested before memcmp, so a buffer shorter than the mark is not read past its
    // end.
    return bytes && size >= mark.size() && std::memcmp(bytes, mark.data(), mark.size()) == 0;
}

bool RefuseSimulatorStandIn(StandInKind kind, const void* bytes, size_t size, const char* traceArea, const char* source)
{
    if (!IsSimulatorStandIn(kind, bytes, size) || UsbUsesSimulatedBus()) return false;
    if (kind == StandInKind::Image) {
        VYN_TRACE(traceArea,
                  "configuration image %s is the simulators' stand-in, which only a simulated analyzer takes: "
                  "refused for this analyzer (its maker's image belongs in that place)",
                  source);
    } else {
        VYN_TRACE(traceArea,
                  "the trigger program from %s is the simulators' stand-in, which only a simulated analyzer takes: "
                  "refused for this analyzer (its maker's trigger compiler belongs in that place)",
                  source);
    }
    return true;
}

}  // namespace portlib
