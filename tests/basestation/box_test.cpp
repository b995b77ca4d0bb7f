#include "tests/support/rig.h"

namespace Karvelonite::test {
namespace {

TEST_F(Rig, Smoke)
{
    attachBasestation();
    plug<sim::Headstage>(1).burnLayout2({"NOBODY", 7});
    ASSERT_EQ(openBS(slot), SUCCESS);
    EXPECT_TRUE(valueOf<bool>(detectHeadStage, slot, 1));
    record(10ms);
    int filled = 0;
    ADC_getPacketFifoStatus(slot, &filled, nullptr);
    EXPECT_NEAR(filled, 300, 10);
    EXPECT_THAT(log.errors(), IsEmpty());
}

} // namespace
} // namespace Karvelonite::test
