#include "sim/standin/rig.h"

namespace sim {

void buildDefaultRig(Computer& /*computer*/) {}

} // namespace sim
