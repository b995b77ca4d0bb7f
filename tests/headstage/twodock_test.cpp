/*
 * Opens simulated headstages with two docks and follows the frames on their control channel to
 * check power-up, dock switching and the closing of ports. The same pins switch the supplies and,
 * on the Kr2m, select the dock, so pinWrites() and the onFrame hook can show or disturb both.
 * Hooks refer to locals or to the channel and have to be removed before those go. The k2c model
 * uses a cable in each of two ports, and its tests check that both ports open and close together.
 */
#include "api/walk.h"
#include "tests/probe/gen2rig.h"

#include <set>

namespace Karvelonite::test {
namespace {

constexpr std::uint8_t kSerializer = 0x80;
constexpr std::uint8_t kGpioOutputs = 15;
constexpr std::uint8_t kExpander = 0x48;

constexpr std::uint64_t kFirstSerial = sim::Gen2Probe::kSerialNumber;
constexpr std::uint64_t kSecondSerial = kFirstSerial + 1;

bool writesPins(const sim::Frame& frame)
{
    const bool onSerializer = frame.device == kSerializer && frame.reg == kGpioOutputs;
    return !frame.isRead() && (onSerializer || frame.device == kExpander);
}

// Takes the first data byte of each pin write, in the order sent. A pin write without data would
// make front() undefined.
std::vector<int> pinWrites(const std::vector<sim::Frame>& frames)
{
    std::vector<int> levels;
    for (const sim::Frame& frame : frames)
        if (writesPins(frame))
            levels.push_back(frame.data.front());
    return levels;
}

std::uint64_t serialIn(int slot, int dock)
{
    return valueOf<std::uint64_t>(readProbeSN, slot, 1, dock);
}

using TwoDocks = EveryGen2Model;
INSTANTIATE_TEST_SUITE_P(Of, TwoDocks, ValuesIn(kGen2Families), PrintToStringParamName());

TEST_P(TwoDocks, PowerComesUpStageByStage)
{
    struct Sequence
    {
        std::vector<int> levels;
        std::chrono::milliseconds atLeast;
    };
    // From 0 on, the levels add one bit at a time, as in 0x20, 0x24, 0x34. The two models below
    // then drop bit 2 and set it again: 0x2C, 0x28, 0x2C and 7, 3, 7.
    const Sequence expected =
        model.type == kKr2mMs.type ? Sequence{{0xFC, 0, 0x20, 0x24, 0x34}, 207ms}
        : model.type == k2bMs.type ? Sequence{{0, 8, 0x28, 0x2C, 0x28, 0x2C}, 23ms}
                                   : Sequence{{0, 2, 3, 7, 3, 7}, 600ms};
    headstage& detected = headstageAt(slot, 1);
    // Recording starts after headstageAt(), so that the frames compared are those of open().
    const auto& frames = port(1).channel().recordFrames();

    EXPECT_GE(clock.measure([&] { detected.open(); }), expected.atLeast);

    EXPECT_EQ(pinWrites(frames), expected.levels);
    EXPECT_TRUE(board->probe(1).powered() && board->probe(2).powered());
    EXPECT_EQ(setREC_NRESET(slot, 1, true), NOTSUPPORTED);
}

/// The pin writes of a power-up that switch supplies on: each may lose its acknowledge, since
/// switching disturbs the link.
struct SupplySwitching
{
    std::set<int> levels;
    /// The first write after them, from which on every write counts.
    int nextLevel;
    /// Whether the headstage keeps the link from reporting the lost acknowledges.
    bool quiet = false;
};

SupplySwitching supplySwitchingOf(const Gen2Model& model)
{
    if (model.type == kKr2mMs.type)
        return {{0, 0x20, 0x24}, 0x34};
    if (model.type == k2bMs.type)
        return {{0, 0x08, 0x28}, 0x2C, /*quiet*/ true};
    return {{0x02, 0x03}, 0x07};
}

TEST_P(TwoDocks, SupplySwitchingMayLoseItsAcknowledgesButNotItsTransfers)
{
    const SupplySwitching switching = supplySwitchingOf(model);
    sim::ControlChannel& channel = port(1).channel();
    std::set<int> lost;
    // 0x28 and 0x03 are written again in the pulse that ends the power-up, when the supplies are
    // already on. Once nextLevel has been seen, this flag keeps such repeats from being disturbed.
    bool switched = false;
    const auto onEachSwitch = [&](const std::function<void(int level)>& fault) {
        // fault is copied because the parameter ends with this call, while the hook runs later.
        channel.onFrame = [&, fault](const sim::Frame& frame) {
            if (!writesPins(frame) || switched)
                return;
            const int level = frame.data.front();
            switched = level == switching.nextLevel;
            if (!switched && switching.levels.contains(level))
                fault(level);
        };
    };

    onEachSwitch([&](int level) {
        lost.insert(level);
        channel.dropAcknowledges(1);
    });
    EXPECT_EQ(openProbe(slot, 1, 1), SUCCESS);
    EXPECT_EQ(lost, switching.levels);
    if (switching.quiet) {
        EXPECT_THAT(log.errors(), IsEmpty());
    }
    EXPECT_TRUE(board->probe(1).powered() && board->probe(2).powered());

    EXPECT_EQ(closePort(slot, 1), SUCCESS);
    // Reset after the port is closed, so that pin writes made while closing are not taken for
    // switches.
    switched = false;
    // Here the computer's next transfer fails instead of an acknowledge, and that must be
    // reported.
    onEachSwitch([&](int) { computer.faults.failAt(1); });
    EXPECT_EQ(openProbe(slot, 1, 1), IO_ERROR);
    EXPECT_TRUE(computer.faults.hasStruck());
    channel.onFrame = nullptr;
}

TEST_P(TwoDocks, EachDockHasItsOwnIdentities)
{
    flexAt(slot, 1, 2).Store(makeHardwareID(4, 5, 0, "KRM_FLEX_02"));
    flexAt(slot, 1, 2).StoreProbeID(makeHardwareID(0, 0, 99, "KR0001"));

    for (const auto& [dock, productNumber, minor] :
         {std::tuple{1, "KRM_FLEX_01", 3}, {2, "KRM_FLEX_02", 5}}) {
        const auto id = valueOf<HardwareID>(getFlexHardwareID, slot, 1, dock);
        EXPECT_STREQ(id.productNumber, productNumber);
        EXPECT_EQ(id.minorVersion, minor);
        // Dock 2 holds 99 as its probe's serial number, which must not turn up as the flex's.
        EXPECT_EQ(std::uint64_t{id.serialNumber}, 0U);
    }
    EXPECT_EQ(serialIn(slot, 1), kFirstSerial);
    EXPECT_EQ(serialIn(slot, 2), 99U);
    EXPECT_EQ(textOf(readProbePN, slot, 1, 2), "KR0001");
}

TEST_P(TwoDocks, AnEmptyDockIsLookedAtAgain)
{
    board = &sim::TwoDockHeadstage::plugInto(port(1), model.type, &port(2));

    EXPECT_EQ(openProbe(slot, 1, 2), NO_FLEX);
    EXPECT_EQ(openProbe(slot, 1, 3), WRONG_DOCK_ID);
    EXPECT_EQ(openProbe(slot, 1, 1), SUCCESS);

    // Docked without closing the port: the NO_FLEX above must not be remembered.
    board->dock(2, model.type);
    EXPECT_EQ(openProbe(slot, 1, 2), SUCCESS);
}

class Multiplexer : public Gen2Rig
{
protected:
    ~Multiplexer() override { port(1).channel().onFrame = nullptr; }

    /// The next write to the pins arrives, but from then on the link answers nothing.
    void loseTheLinkAtTheNextSwitch()
    {
        sim::ControlChannel& channel = port(1).channel();
        channel.onFrame = [&channel](const sim::Frame& frame) {
            // The count is far larger than the retries use up, so the link stays silent until
            // restoreTheLink() sets it to 0.
            if (writesPins(frame))
                channel.dropAcknowledges(1'000'000);
        };
    }

    void restoreTheLink()
    {
        port(1).channel().onFrame = nullptr;
        port(1).channel().dropAcknowledges(0);
    }
};

TEST_F(Multiplexer, Kr2mSwitchesOnlyBetweenDocksAndInitPutsOutTheLed)
{
    attach(kKr2mMs);
    start(2);
    start(1);
    const auto& frames = port(1).channel().recordFrames();

    for (const int dock : {1, 2, 2, 1})
        serialIn(slot, dock);

    // Dock 1 is still selected from start(1), so four reads need two writes. 0x3E and 0x36 differ
    // in 0x08, which is set for dock 2; both carry 0x02, which the last power-up level 0x34 lacks.
    EXPECT_THAT(pinWrites(frames), ElementsAre(0x3E, 0x36));
}

TEST_F(Multiplexer, AFailedSwitchDoesNotLeadToTheOtherProbe)
{
    attach(kKr2mMs);
    ASSERT_EQ(serialIn(slot, 2), kSecondSerial);
    ASSERT_EQ(serialIn(slot, 1), kFirstSerial);

    loseTheLinkAtTheNextSwitch();
    EXPECT_EQ(readProbeSN(slot, 1, 2, nullptr), TIMEOUT);
    restoreTheLink();

    // The switch to dock 2 arrived but was not confirmed. A driver that still took dock 1 for
    // selected would skip the switch here and return the second probe's number.
    EXPECT_EQ(serialIn(slot, 1), kFirstSerial);
}

TEST_F(Multiplexer, The2bDocksAreDisconnectedAfterEveryTransfer)
{
    attach(k2bMs);
    start(2);
    EXPECT_EQ(board->selectedDock(), 0);

    // With this chip gone the transfer fails, and the dock must be disconnected even so.
    board->probe(2).chips().detach(0x20);
    EXPECT_EQ(setOPMODE(slot, 1, 2, OPMODE_RECORDING), TIMEOUT);
    EXPECT_EQ(board->selectedDock(), 0);

    loseTheLinkAtTheNextSwitch();
    EXPECT_EQ(readProbeSN(slot, 1, 2, nullptr), TIMEOUT);
    EXPECT_THAT(log.lastError(), EndsWith("Failed to reset I2C multiplexer after 3 retries"));
    restoreTheLink();
    EXPECT_EQ(serialIn(slot, 2), kSecondSerial);
}

TEST_F(Multiplexer, AHeadstageWithoutAnEepromIsTheOldestModel)
{
    attach(kKr2mMs);
    // 0xA4 is the EEPROM's address, detached before the first call so that detection finds no
    // product number to go by.
    board->chips().detach(0xA4);

    EXPECT_EQ(textOf(getHeadstageDriverID, slot, 1), "class Karvelonite::krm_hs_57");
    EXPECT_EQ(bistEEPROM(slot, 1), SUCCESS);
    EXPECT_THAT(log.warnings(), Contains(EndsWith("KRM_HS_57 no headstage EEPROM available")));
}

class PairedLink : public Gen2Rig
{
protected:
    PairedLink() { attach(k2c); }
};

TEST_F(PairedLink, AnyWayOfClosingEndsBothPorts)
{
    // The last way maps the box again at once, because the checks below look at the slot's ports.
    // FAILED stands for an unmapping that did not succeed.
    const std::function<KR_ErrorCode()> ways[]{
        [] { return closePort(slot, 1); },
        [] { return closePort(slot, 2); },
        [] { return closeBS(slot); },
        [] { return unmapBS(slot) == SUCCESS ? mapBS(kBoxSerialNumber, slot) : FAILED; },
    };
    for (const auto& close : ways) {
        ASSERT_EQ(openProbe(slot, 1, 2), SUCCESS);
        ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
        record(2ms);

        EXPECT_EQ(close(), SUCCESS);

        for (const int number : {1, 2}) {
            EXPECT_FALSE(portAt(slot, number).isOpen());
            EXPECT_EQ(portAt(slot, number).attachedHeadStage(), nullptr);
        }
    }
}

TEST_F(PairedLink, AFailedCloseEndsBothPortsWhenItIsRepeated)
{
    for (const int number : {1, 2}) {
        ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
        record(2ms);

        // Transfers fail from here until clear(), so the first close cannot finish. The second
        // must still do the work for both ports, whichever number it is given.
        computer.faults.failFrom(1);
        EXPECT_EQ(closePort(slot, number), IO_ERROR);
        computer.faults.clear();
        EXPECT_EQ(closePort(slot, number), SUCCESS);

        EXPECT_FALSE(portAt(slot, 1).isOpen());
        EXPECT_FALSE(portAt(slot, 2).isOpen());
    }
}

TEST_F(PairedLink, ABoxThatIsGoneCanBeUnmapped)
{
    start(1);
    start(2);
    record(2ms);
    device().unplug();

    EXPECT_EQ(unmapBS(slot), SUCCESS);
}

TEST_F(PairedLink, TheSecondCableOfAnotherHeadstageIsLeftAlone)
{
    port(2).headstage()->burnLayout2({"KRM_HS_93_ext", 1});

    EXPECT_EQ(openProbe(slot, 1, 2), NO_FLEX);
    EXPECT_EQ(openProbe(slot, 1, 1), SUCCESS);

    EXPECT_FALSE(portAt(slot, 2).isOpen());
    EXPECT_THAT(log.warnings(), Contains(EndsWith("No kr2m 2c secondary link found on port 2.")));
}

TEST_F(PairedLink, AFailedSearchForTheSecondCableLeavesItsPortOff)
{
    constexpr std::uint8_t kEeprom = 0xA4;
    sim::ControlChannel& channel = port(2).channel();
    // The hook runs for each resend too, so a read of several bytes never gets through, while
    // single-byte reads are left alone.
    channel.onFrame = [&channel](const sim::Frame& frame) {
        if (frame.device == kEeprom && frame.readCount > 1)
            channel.dropAcknowledges(1);
    };

    // A search that failed is not the same as no second cable, so the result is TIMEOUT and not
    // NO_FLEX.
    EXPECT_EQ(openProbe(slot, 1, 2), TIMEOUT);
    EXPECT_FALSE(portAt(slot, 2).isOpen());
    EXPECT_EQ(port(2).supplyVolts(), 0);

    channel.onFrame = nullptr;
    EXPECT_EQ(serialIn(slot, 2), kSecondSerial);
}

TEST_F(PairedLink, OnTheLastPortThereIsOnlyOneDock)
{
    port(1).unplug();
    sim::TwoDockHeadstage::plugInto(port(2), k2c.type);

    EXPECT_EQ(openProbe(slot, 2, 1), SUCCESS);
    EXPECT_EQ(openProbe(slot, 2, 2), NO_FLEX);
    EXPECT_THAT(log.warnings(), Contains(EndsWith("not connected or in a wrong port.")));
}

TEST_F(PairedLink, TheSecondLinkOpensOnlyOnceTheFirstIsKnown)
{
    // Port 2 does not open by itself; it comes up below when dock 2 is reached through port 1.
    EXPECT_FALSE(headstageAt(slot, 2).open());
    EXPECT_THAT(log.lastError(), EndsWith("must be opened through the primary link."));

    EXPECT_EQ(serialIn(slot, 2), kSecondSerial);
    EXPECT_TRUE(headstageAt(slot, 2).isOpen());
}

} // namespace
} // namespace Karvelonite::test
