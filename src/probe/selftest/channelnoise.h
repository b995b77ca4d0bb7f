#pragma once

#include "core/log.h"
#include "device/probe.h"

namespace Karvelonite::selftest {

enum class Bands
{
    apOnly,
    apAndLfp, ///< such a probe also has gains to set
};

/// Measures the noise of each channel on its calibration input, printing the procedure, and fails
/// with BIST_ERROR if more than a fifth of them are out of bounds. Leaves the probe initialised.
void testChannelNoise(probe& target, int channels, Bands bands, const Origin& origin);

} // namespace Karvelonite::selftest
