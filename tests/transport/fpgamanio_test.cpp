/*
 * Runs the PCIe link against a simulated card: transfers, failures, opening, reset and close. The
 * fixture attaches card 3 with two words, 11 at 0x100 and 22 at 0x104, and the tests judge the
 * link by the values it moves, the error codes and log lines it gives and the number of driver
 * handles left open. Faults are planned in advance and strike at a counted driver call or at a
 * named function.
 */
#include "tests/support/fixture.h"
#include "tests/transport/creation.h"
#include "transport/fpgamanio.h"

namespace Karvelonite::test {
namespace {

class PcieTransport : public SimTest
{
protected:
    PcieTransport() { card.registers.map(0x100, words); }

    std::shared_ptr<fpgamanIO> opened()
    {
        auto io = fpgamanIO::tryOpenDevice(3);
        io->open();
        return io;
    }

    std::uint32_t words[2] = {11, 22};
    sim::PciDevice& card = computer.attach<sim::PciDevice>(3);
};

TEST_F(PcieTransport, ReachesWordsBlocksAndText)
{
    const std::string name = "Carrier";
    card.registers.mapText(0x200, name);
    const auto io = opened();
    EXPECT_EQ(io->GetName(), "pcie://device=3");

    std::uint32_t block[2] = {5, 6};
    // The fifo write puts 5 and then 6 into the same word, so 6 stays; the advancing read further
    // down takes 6 from 0x100 and 7 from 0x104.
    io->Write(0x100, bytesOf(block), Addressing::fifo);
    io->Write(0x104, 7);
    EXPECT_EQ(io->Read(0x100), 6u);
    io->Read(0x100, bytesOf(block), Addressing::advancing);
    EXPECT_THAT(block, ElementsAre(6, 7));

    char text[5];
    // Five bytes hold four characters and the terminator, so "Carrier" is cut to "Carr".
    io->readString(0x200, text, sizeof text);
    EXPECT_STREQ(text, "Carr");
}

TEST_F(PcieTransport, AFailureIsLoggedInTheDriversWords)
{
    const auto io = opened();
    computer.faults.failAt(1);
    EXPECT_EQ(resultOf([&] { io->Read(0x100); }), IO_ERROR);
    EXPECT_THAT(log.errors(), ElementsAre("check: FpgaManager IO error: simulated error 4"));

    std::uint32_t block[2] = {5, 6};
    computer.faults.failAt(1);
    EXPECT_EQ(resultOf([&] { io->Read(0x100, bytesOf(block), Addressing::advancing); }), IO_ERROR);
    EXPECT_THAT(block, ElementsAre(0, 0)) << "nothing of what was there before the read";
}

TEST_F(PcieTransport, AnAbsentOrUnusableCardLeavesNothingBehind)
{
    EXPECT_EQ(fpgamanIO::tryOpenDevice(2), nullptr);
    for (const int call : {1, 2, 3}) {
        computer.faults.failAt(call);
        EXPECT_EQ(fpgamanIO::tryOpenDevice(3), nullptr);
    }
    // A device or access object counts only where the driver both made it and reported success.
    for (const std::string function : {"DeviceApi_CreateObj", "MmAccessApi_Create"}) {
        for (const auto& [plan, driver] : kUnmadeObjects) {
            SCOPED_TRACE(function + ", " + driver);
            (computer.faults.*plan)(function, 1);
            EXPECT_EQ(fpgamanIO::tryOpenDevice(3), nullptr) << "an object that it did not report";
            // Without this check, a fault planned for a function that is never called would let
            // the test pass for nothing.
            EXPECT_TRUE(computer.faults.hasStruck());
            EXPECT_THAT(sim::takeViolations(), IsEmpty()) << "no object but the driver's is used";
        }
    }
    EXPECT_THAT(log.errors(), IsEmpty());
    EXPECT_EQ(computer.openHandles(), 0u);
}

TEST_F(PcieTransport, ResetReopensOnlyAnOpenLink)
{
    const auto io = fpgamanIO::tryOpenDevice(3);
    io->reset();
    EXPECT_EQ(card.timesOpened, 0);

    io->open();
    void* const stream = io->getStreamHandle();
    EXPECT_EQ(io->getStreamHandle(), stream);
    io->reset();
    EXPECT_EQ(card.timesOpened, 2);
    EXPECT_NE(io->getStreamHandle(), stream);

    io->close();
    EXPECT_EQ(computer.openHandles(), 0u);
    EXPECT_EQ(resultOf([&] { io->Read(0x100); }), IO_ERROR);
}

TEST_F(PcieTransport, TheNextAccessMendsAResetThatFailedAnywhere)
{
    const auto io = opened();
    // Each round lets the driver fail one call later than the last, until a reset finishes before
    // the fault strikes. Asking for the stream first gives the reset a stream to deal with as
    // well.
    for (int call = 1;; ++call) {
        io->getStreamHandle();
        computer.faults.failFrom(call);
        const KR_ErrorCode result = resultOf([&] { io->reset(); });
        computer.faults.clear();
        if (!computer.faults.hasStruck())
            break;
        EXPECT_EQ(result, IO_ERROR);
        EXPECT_EQ(io->Read(0x104), 22u);
        // The same count of two in each round shows that a failed reset leaks no handle.
        EXPECT_EQ(computer.openHandles(), 2u);
    }
}

} // namespace
} // namespace Karvelonite::test
