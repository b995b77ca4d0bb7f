#pragma once

#include "core/log.h"
#include "probe/streamingprobe.h"

#include <functional>

// The tests of the probe serial bus. Each opens the probe and puts it in its digital test mode.

namespace Karvelonite::selftest {

/// A probe in the digital test mode.
struct PatternSource
{
    streamingprobe& target;
    /// Writes the registers that the mode depends on.
    std::function<void()> prepare;
    /// What the even and the odd channels then carry.
    std::array<std::int16_t, 2> pattern;
    /// The number of ASICs, each with a stream of its own.
    int sourceCount = 1;
};

struct ADCModeTest
{
    int adcCount;
    int packets; ///< the last one is judged
    bool pulsesResetLine;
    bool listsSamples = false; ///< in the log, on a failure
};

/// Checks one sample of every ADC, with the port in ADC mode, and closes the probe once it has a
/// verdict. The port's data mode is put back however the test ends.
void testBusInADCMode(const PatternSource& source, const ADCModeTest& test, const Origin& origin);

/// Checks the first packets of every stream, whole. Scaling is off for no longer than the test.
void testBusUnscaled(const PatternSource& source, const Origin& origin);

/// Counts the packets that break the pattern until told to stop. It is done also when it throws.
void countPatternErrors(const PatternSource& source, PatternCheck& check, const Origin& origin);

} // namespace Karvelonite::selftest
