#pragma once

#include "bus/i2cbus.h"
#include "core/log.h"

#include <functional>

// The tests of the path that configures a probe.

namespace Karvelonite::selftest {

/// Changes a register that has no effect between two chain uploads, reads it back and restores it.
void testReadBack(const i2cbusdevice& asic, std::uint8_t scratchRegister, const Origin& origin);

enum class ChainReport
{
    numberOnly,
    withCause,
};

/// Fails with ERROR_SR_CHAIN whatever code the checked `upload` of that chain fails with.
void testChain(int chain, const std::function<void()>& upload, ChainReport report,
               const Origin& origin);

} // namespace Karvelonite::selftest
