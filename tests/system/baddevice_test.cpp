#include "sim/link/headstage.h"
#include "tests/support/rig.h"

// One device that misbehaves, and a box beside it that must not notice.

namespace Karvelonite::test {
namespace {

constexpr int kCardSlot = 5;

class BadDevice : public Rig
{
protected:
    std::vector<int> devices() const
    {
        std::vector<basestationID> found(4);
        found.resize(getDeviceList(found.data(), 4));
        std::vector<int> numbers;
        for (const basestationID& device : found)
            numbers.push_back(device.id);
        return numbers;
    }

    /// Maps and opens the box, and lets it stream for a while.
    void recordOnTheBox()
    {
        ASSERT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);
        ASSERT_EQ(openBS(slot), SUCCESS);
        ASSERT_EQ(openPort(slot, 1), SUCCESS);
        expectPackets();
    }

    /// Each arm counts afresh.
    void expectPackets()
    {
        record(5ms);
        EXPECT_GT(valueOf<kr_diagstats>(dbg_diagstats_read, slot).packets, 100u);
    }
};

TEST_F(BadDevice, ACardWithoutASlotIsLeftOutAndTheBoxWorksBesideIt)
{
    computer.attach<sim::PxiCard>(0, /*geographic address*/ 40);
    attachBox();
    plug<sim::Headstage>(1);

    for (int build = 1; build <= 2; ++build) {
        SCOPED_TRACE(build);
        recordOnTheBox();
        EXPECT_EQ(scanBS(), SUCCESS);
        EXPECT_THAT(devices(), ElementsAre(kBoxSerialNumber));
        EXPECT_THAT(log.errors(), ElementsAre("platform_PXI::Scan: PXI[0] -> Geographic address 40 "
                                              "lies outside slots 0 to 31; the card is left out"));
        log.clear();
        unloadLibrary();
    }
}

TEST_F(BadDevice, AFailingDeviceListKeepsTheBoxesAndSparesTheCards)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    attachBox();
    plug<sim::Headstage>(1);
    recordOnTheBox();

    computer.faults.keepFailing("FT_CreateDeviceInfoList");
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_THAT(devices(), ElementsAre(0, kBoxSerialNumber));
    EXPECT_TRUE(valueOf<bool>(detectBS, slot));
    EXPECT_EQ(openBS(kCardSlot), SUCCESS);

    // Built while the driver cannot list its devices, the system still has the card.
    unloadLibrary();
    EXPECT_EQ(openBS(kCardSlot), SUCCESS);
    EXPECT_THAT(devices(), ElementsAre(0));
    EXPECT_EQ(mapBS(kBoxSerialNumber, slot), FAILED);

    computer.faults.clear();
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_TRUE(valueOf<bool>(detectBS, slot));
}

TEST_F(BadDevice, ACardThatFailsToActivateIsTriedAgainAtEachScan)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    attachBox();
    plug<sim::Headstage>(1);
    // The scan reads the card's geographic address; every read after that fails.
    computer.faults.keepFailing("MmAccessApi_Read", 2);

    recordOnTheBox();
    EXPECT_THAT(devices(), ElementsAre(kBoxSerialNumber));
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_FALSE(valueOf<bool>(detectBS, kCardSlot));
    EXPECT_THAT(log.errors(), Contains("krsystem::NotifyDetected: Device [PXI,0] could not be "
                                       "activated; the next scan tries again")
                                  .Times(3));

    computer.faults.clear();
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(devices(), ElementsAre(0, kBoxSerialNumber));
    EXPECT_EQ(openBS(kCardSlot), SUCCESS);
}

TEST_F(BadDevice, AFlushThatReportsFailureDoesNotStopTheBox)
{
    attachBox();
    plug<sim::Headstage>(1);
    recordOnTheBox();
    const double degrees = valueOf<double>(bs_getTemperature, slot);

    double measured = 0;
    computer.faults.fail("FT_WritePipe");
    EXPECT_EQ(bs_getTemperature(slot, &measured), IO_ERROR);
    computer.faults.keepFailing("FT_FlushPipe");
    for (int access = 0; access < 3; ++access) {
        EXPECT_EQ(bs_getTemperature(slot, &measured), SUCCESS);
        EXPECT_EQ(measured, degrees);
    }
    EXPECT_TRUE(computer.faults.hasStruck());
    expectPackets();
}

} // namespace
} // namespace Karvelonite::test
