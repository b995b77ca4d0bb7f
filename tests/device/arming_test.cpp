/*
 * Checks on each platform that a probe is recorded when the other dock of its headstage is empty.
 * On each port the empty dock is refused first, then the filled one is opened and initialised, and
 * the AP packets are counted after a recording. Port 2 is started and recorded alone before port 1
 * joins it.
 */
#include "sim/headstage/twodock.h"
#include "tests/support/rig.h"

namespace Karvelonite::test {
namespace {

using Type = sim::Gen2Probe::Type;

class Arming : public EveryPlatform
{
protected:
    static int packetsOf(int portNumber, int dock)
    {
        std::vector<PacketInfo> info(64);
        int count = 0;
        EXPECT_EQ(
            readPackets(slot, portNumber, dock, SOURCE_AP, info.data(), nullptr, 384, 64, &count),
            SUCCESS);
        return count;
    }
};

INSTANTIATE_TEST_SUITE_P(On, Arming, ValuesIn(kPlatforms), PrintToStringParamName());

TEST_P(Arming, CountsAProbeBesideAnEmptyDockOfItsHeadstage)
{
    // Port 1 ends up with a probe in dock 1 only and port 2 with one in dock 2 only, so the filled
    // dock is once the first and once the second.
    sim::TwoDockHeadstage::plugInto(port(1), Type::kr2mFourShanks);
    auto& secondDockOnly = sim::TwoDockHeadstage::plugInto(port(2), Type::kr2mFourShanks);
    secondDockOnly.dock(2, Type::kr2mFourShanks);
    secondDockOnly.undock(1);
    // The empty dock is looked at first, so that it has a flex that is not open.
    const auto start = [](int portNumber, int full, int empty) {
        ASSERT_EQ(openProbe(slot, portNumber, empty), NO_FLEX);
        ASSERT_EQ(openProbe(slot, portNumber, full), SUCCESS);
        ASSERT_EQ(init(slot, portNumber, full), SUCCESS);
    };

    start(2, /*full*/ 2, /*empty*/ 1);
    record(10ms);
    EXPECT_GT(packetsOf(2, 2), 0) << "the card arms for this one source";

    start(1, /*full*/ 1, /*empty*/ 2);
    record(10ms);
    EXPECT_GT(packetsOf(1, 1), 0);
    EXPECT_GT(packetsOf(2, 2), 0);
    EXPECT_THAT(log.errors(), ElementsAre("headstage::getFlex: no Flex detected at dock 1",
                                          "headstage::getFlex: no Flex detected at dock 2"))
        << "nothing but the refused opens";
    EXPECT_THAT(log.warnings(), IsEmpty());
}

} // namespace
} // namespace Karvelonite::test
