#pragma once

#include <cstddef>

namespace Karvelonite::platform {

inline constexpr std::size_t kCacheLine = 64;

/// Has the system provide every page of a zeroed block now. Left to itself, it would do so at the
/// first write to each: a full card's stream thread would meet 360,000 page faults a second, and
/// lose packets where they are slow.
void makeResident(void* zeroedBlock, std::size_t size);

/// While set, makeResident() does nothing. For a clock that is not real, which cannot be missed.
void usePagesOnDemand(bool onDemand);

/// A hint to fetch a block into the processor's cache while other work goes on.
inline void prefetch([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t size)
{
#ifdef __GNUC__
    for (std::size_t at = 0; at < size + kCacheLine; at += kCacheLine)
        __builtin_prefetch(static_cast<const char*>(block) + (at < size ? at : size - 1));
#endif
}

} // namespace Karvelonite::platform
