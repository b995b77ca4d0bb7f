#pragma once

#include "basestation/usb/box.h"
#include "device/bscport.h"
#include "system/krsystem.h"
#include "tests/support/rig.h"

namespace Karvelonite::test {

/// A USB box that has been mapped and opened.
class OpenBox : public Rig
{
protected:
    void SetUp() override
    {
        attachBasestation();
        ASSERT_EQ(openBS(slot), SUCCESS);
    }

    std::uint32_t peek(std::uint32_t address) { return box().registers.read(address); }

    /// For what no export reaches.
    static bs_dorvak_multiprobe& driver()
    {
        return dynamic_cast<bs_dorvak_multiprobe&>(krsystem::instance().getSlot(slot));
    }

    static int queuedAdcPackets()
    {
        int filled = -1;
        EXPECT_EQ(ADC_getPacketFifoStatus(slot, &filled, nullptr), SUCCESS);
        return filled;
    }

    /// Runs `attempt` with each of its driver calls failing in turn, and `check` after each.
    template <typename Attempt, typename Check>
    void failEachCall(Attempt&& attempt, Check&& check)
    {
        for (std::uint64_t call = 1; !HasFailure(); ++call) {
            SCOPED_TRACE(call);
            computer.faults.failAt(call);
            const KR_ErrorCode result = attempt();
            computer.faults.clear();
            if (result == SUCCESS) {
                EXPECT_GT(call, 1U);
                return;
            }
            check();
        }
    }
};

} // namespace Karvelonite::test
