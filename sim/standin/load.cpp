#include "sim/standin/rig.h"

namespace sim {
namespace {

void setUp()
{
    abortOnViolation();
    // Never destroyed: a stream thread may still be in here while the process exits.
    static Computer* const computer = new Computer;
    buildDefaultRig(*computer);
}

// The rig itself is built at the first driver call, when all the library's statics are ready.
[[maybe_unused]] const bool registered = (Computer::makeOnDemand(setUp), true);

} // namespace
} // namespace sim
