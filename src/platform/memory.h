#pragma once

#include <cstddef>

namespace Karvelonite::platform {

/// Has the system provide every page of a zeroed block now. Left to itself, it would do so at the
/// first write to each: a full card's stream thread would meet 360,000 page faults a second, and
/// lose packets where they are slow.
void makeResident(void* zeroedBlock, std::size_t size);

/// While set, makeResident() does nothing. For a clock that is not real, which cannot be missed.
void usePagesOnDemand(bool onDemand);

} // namespace Karvelonite::platform
