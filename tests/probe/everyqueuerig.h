#pragma once

#include "sim/headstage/twodock.h"
#include "tests/probe/gen1rig.h"

namespace Karvelonite::test {

/// A stream that fills every kind of queue: second-generation probes in both docks of port 1, a
/// first-generation probe on port 2, and on the box a motion sensor on port 1. All are open.
class EveryQueueRig : public Rig, public WithParamInterface<Platform>
{
protected:
    void SetUp() override
    {
        attachBasestation(GetParam());
        constexpr auto kGen2 = sim::Gen2Probe::Type::kr2mFourShanks;
        auto& twoDock = sim::TwoDockHeadstage::plugInto(port(1), kGen2);
        twoDock.dock(2, kGen2);
        twoDock.fitMotionSensor();
        sim::Gen1Probe::plugInto(port(2), sim::Gen1Probe::Type::kr1);
        for (const auto& [portNumber, dock] : {std::pair{1, 1}, {1, 2}, {2, 1}}) {
            ASSERT_EQ(openProbe(slot, portNumber, dock), SUCCESS);
            ASSERT_EQ(init(slot, portNumber, dock), SUCCESS);
        }
        if (isBox()) {
            ASSERT_EQ(IMU_enable(slot, 1, true), SUCCESS);
        }
    }

    bool isBox() const { return GetParam() == Platform::usb; }
};

} // namespace Karvelonite::test
