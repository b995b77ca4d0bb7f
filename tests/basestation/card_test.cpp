/*
 * Tests the PXI card from discovery to recorded data. The CardScan tests set up simulated cards,
 * possibly old or broken, before the first library call, because that call performs the scan and
 * its result is kept. The Card tests begin with a working card and cover opening, arming,
 * triggering and the switch matrix. FullCard adds as many probes as fit and compares their samples
 * with the simulated signals. In the matrix registers a cleared bit means a connected input, so
 * 0xFFFF stands for no route.
 */
#include "sim/headstage/twodock.h"
#include "tests/support/rig.h"

#include <functional>

namespace Karvelonite::test {
namespace {

using Board = sim::PxiCard::Board;
using Type = sim::Gen2Probe::Type;

// Matches the fields in the order major, minor, build, name. StrEq compares the text of the name,
// not its pointer.
auto isFirmware(const char* name, unsigned major, unsigned minor, unsigned build)
{
    return FieldsAre(major, minor, build, StrEq(name));
}

// No card is attached here. A test must finish changing its card before calling any of these
// helpers, since the first of them to run triggers the scan.
class CardScan : public Rig
{
protected:
    static int portCount() { return valueOf<int>(getBSCSupportedPortCount, slot); }
    static std::string driver() { return textOf(getBasestationDriverID, slot); }
    static firmware_Info board() { return valueOf<firmware_Info>(bsc_getFirmwareInfo, slot); }
};

TEST_F(CardScan, PutsCardsInTheirSlotsUpToTheFirstGapAndLooksOnlyOnce)
{
    // The first argument is the position in the computer and the second the slot. Position 2 is
    // empty, so the search stops there and the card in slot 7 is not found.
    computer.attach<sim::PxiCard>(0, 5);
    computer.attach<sim::PxiCard>(1, 3, Board::optical);
    computer.attach<sim::PxiCard>(3, 7);

    basestationID found[4]{};
    EXPECT_EQ(getDeviceList(found, 4), 2);
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, 5), FieldsAre(KR_PLATFORM_PXI, 0));
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, 3), FieldsAre(KR_PLATFORM_PXI, 1));
    EXPECT_EQ(textOf(getBasestationDriverID, 5), "class Karvelonite::basestation_PXI");
    EXPECT_THAT(valueOf<firmware_Info>(bs_getFirmwareInfo, 5),
                isFirmware("KarVelo2 PXI Carrier", 2, 0, 137));
    EXPECT_EQ(valueOf<int>(getBSCSupportedPortCount, 5), 4);
    EXPECT_EQ(valueOf<int>(getBSCSupportedPortCount, 3), 2);
    EXPECT_THAT(log.errors(), IsEmpty());

    // Filling the gap afterwards changes nothing: even an explicit scan keeps the first result.
    computer.attach<sim::PxiCard>(2, 9);
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_EQ(getDeviceList(found, 4), 2);
}

TEST_F(CardScan, ForeignCarrierHoldsItsSlotButIsNoCard)
{
    // The name must match in full; a longer name that begins with the known one is still foreign.
    attachCard().firmware.name = "KarVelo2 PXI Carrier 2";

    EXPECT_EQ(driver(), "class Karvelonite::fallback_basestation");
    EXPECT_EQ(portCount(), 0);
    EXPECT_EQ(bsc_updateFirmware(slot, "image.bin", nullptr), NOTSUPPORTED);
    EXPECT_THAT(log.errors(), ElementsAre("AssertPXI: 'Karvelonite::bsc_updateFirmware' only "
                                          "supported on PXI platform"));
}

TEST_F(CardScan, RefusesTheExportsOfTheBox)
{
    attachBasestation(Platform::pxi);
    double volts = 0;
    std::int16_t samples[4]{};
    int count = 0;
    const std::pair<const char*, std::function<KR_ErrorCode()>> exports[] = {
        {"ADC_read", [&] { return ADC_read(slot, 0, &volts); }},
        {"ADC_readPackets", [&] { return ADC_readPackets(slot, nullptr, samples, 4, 1, &count); }},
        {"DAC_setVoltage", [] { return DAC_setVoltage(slot, 0, 1.0); }},
        {"waveplayer_writeBuffer", [&] { return waveplayer_writeBuffer(slot, samples, 4); }},
    };
    for (const auto& [name, call] : exports) {
        EXPECT_EQ(call(), NOTSUPPORTED) << name;
        // Read inside the loop, as the next refusal replaces the message. This text has no prefix,
        // whereas the log entry begins with the name of the check.
        char text[128] = {};
        getLastErrorMessage(text, sizeof text);
        EXPECT_EQ(std::string{text},
                  "'Karvelonite::" + std::string{name} + "' only supported on Dorvak platform");
    }
    EXPECT_THAT(log.errors(), Each(StartsWith("AssertDORVAK: ")));
}

TEST_F(CardScan, OldCarrierHasNoPorts)
{
    // The top byte is the major version, the next the minor, and the low 16 bits the build: 0x88
    // is 136, one below the required 137.
    attachCard().firmware.version = 0x0200'0088;

    EXPECT_EQ(driver(), "class Karvelonite::basestation_PXI_fallback");
    EXPECT_THAT(log.errors(),
                ElementsAre("basestation_PXI::TryCreate: Slot2: basestation FPGA firmware version "
                            "mismatch. Expected v2.0.137 or greater, but v2.0.136 found."));
    EXPECT_EQ(openPort(slot, 1), WRONG_PORT);
}

TEST_F(CardScan, OldBoardHasNoPortsButTheCarrierWorks)
{
    // 0x0302'00BE reads as 3.2.190, again one build too old. The version can still be queried, but
    // the board gets no driver and so offers no ports.
    attachCard().board().firmware.version = 0x0302'00BE;
    card().board().hasLegacyVersionRegister = true;

    EXPECT_THAT(board(), isFirmware("KarveLonite MPXC", 3, 2, 190));
    EXPECT_THAT(
        log.errors(),
        ElementsAre("multiprobe_bsc::TryCreate: Slot 2: MPXC FPGA firmware version mismatch."
                    " Current version: v3.2.190, but expected v3.2.191 or greater"));
    EXPECT_THAT(log.warnings(),
                ElementsAre("basestation_PXI::getBSC: Slot 2: no matching PXI BSC Driver for "
                            "firmware Version ID 'KarveLonite MPXC', v3.2.190"));
    EXPECT_EQ(portCount(), 0);
    EXPECT_EQ(bsc_getTemperature(slot, nullptr), NOTSUPPORTED);
    // The carrier has its own driver, so its self-test passes without a usable board.
    EXPECT_EQ(bistBS(slot), SUCCESS);
}

TEST_F(CardScan, OldOpticalBoardIsRefused)
{
    attachCard(Board::optical).board().firmware.version = 0x0009'0009;

    EXPECT_EQ(portCount(), 0);
    EXPECT_EQ(log.lastError(), "opto_bsc::TryCreate: Slot 2: OPTO BSC FPGA firmware version "
                               "mismatch. Current version: v0.9.9, but expected v1.0.0 or greater");
}

TEST_F(CardScan, BoardThatDoesNotBootIsRecovered)
{
    attachCard().board().imageIsCorrupt = true;

    // The countdown runs from 30 to 0.5 in half-second steps, which makes 60 warnings over 30 s;
    // the recovery notice is the 61st.
    EXPECT_EQ(clock.measure([] { EXPECT_EQ(scanBS(), SUCCESS); }), 30'100ms);

    EXPECT_THAT(board(), isFirmware("RecoveryBoot", 0, 1, 7));
    EXPECT_EQ(portCount(), 0);
    const auto warnings = log.warnings();
    ASSERT_THAT(warnings, SizeIs(61));
    EXPECT_THAT(warnings[0], EndsWith("Wait for recovery boot... 30"));
    EXPECT_THAT(warnings[59], EndsWith("Wait for recovery boot... 0.5"));
    EXPECT_THAT(warnings[60], EndsWith("Slot 2 starting in recovery mode"));
}

TEST_F(CardScan, NoBoardHasMoreThanFourPorts)
{
    const struct
    {
        Board board;
        // The count is in the low four bits and is capped at four: 0x13 gives 3, while 9 and all
        // ones give 4.
        std::uint32_t reported;
        int ports;
    } cards[]{{Board::multiprobe, 0x13, 3}, {Board::multiprobe, 9, 4}, {Board::optical, ~0u, 4}};
    for (int index = 0; const auto& row : cards) {
        // The index serves as both position and slot, so the cards leave no gap and the loop below
        // can use it as the slot.
        computer.attach<sim::PxiCard>(index, index, row.board).board().portCountRegister =
            row.reported;
        ++index;
    }

    for (int index = 0; const auto& row : cards) {
        EXPECT_EQ(valueOf<int>(getBSCSupportedPortCount, index), row.ports);
        EXPECT_EQ(openPort(index, row.ports), SUCCESS);
        EXPECT_EQ(openPort(index++, row.ports + 1), WRONG_PORT);
    }
}

class Card : public Rig
{
protected:
    // Attaches a working card but does not open it; tests that need it open call openBS or
    // openOneProbe.
    Card() { attachBasestation(Platform::pxi); }

    // The ASSERTs leave just this helper, so a test carries on after a failure here and fails
    // again further down.
    void openOneProbe()
    {
        sim::TwoDockHeadstage::plugInto(port(1), Type::kr2mFourShanks);
        ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
        ASSERT_EQ(init(slot, 1, 1), SUCCESS);
    }

    // Counts the waiting packets of port 1, dock 1 without reading them out. Needs openOneProbe
    // first.
    static int queued()
    {
        int filled = 0;
        EXPECT_EQ(getPacketFifoStatus(slot, 1, 1, SOURCE_AP, &filled, nullptr), SUCCESS);
        return filled;
    }

    static bool connected(switchmatrixoutput_t output, switchmatrixinput_t input)
    {
        return valueOf<bool>(switchmatrix_get, slot, output, input);
    }

    sim::PxiTriggers& triggers() { return card().triggers; }
};

TEST_F(Card, ReadsBothTemperatures)
{
    EXPECT_NEAR(valueOf<double>(bs_getTemperature, slot), 31.01, 0.01);
    EXPECT_NEAR(valueOf<double>(bsc_getTemperature, slot), 41.83, 0.01);
}

TEST_F(Card, OpensWithItsDefaultRoutesAndClosesWithNone)
{
    ASSERT_EQ(openBS(slot), SUCCESS);
    EXPECT_TRUE(connected(SM_Output_AcquisitionTrigger, SM_Input_SWTrigger1));
    // The route exists in the matrix, but the register stays at no input until the card is armed.
    // A trigger before that cannot start anything.
    EXPECT_EQ(card().registers.read(0x8000'0160), 0xFFFFu) << "not before it is armed";
    EXPECT_EQ(valueOf<triggeredge_t>(switchmatrix_getOutputTriggerEdge, slot,
                                     SM_Output_AcquisitionTrigger),
              TRIGGER_EDGE_2);
    EXPECT_EQ(triggers().syncHalfPeriodMs(), 500u);
    const bool status = triggers().statusBit();
    // The status bit follows the sync clock by default, so half a period later it must have
    // flipped.
    clock.advance(500ms);
    EXPECT_NE(triggers().statusBit(), status);

    ASSERT_EQ(closeBS(slot), SUCCESS);
    EXPECT_FALSE(connected(SM_Output_AcquisitionTrigger, SM_Input_SWTrigger1));
    // Closing removes the default routes too, and does so without the rewiring warning.
    EXPECT_FALSE(connected(SM_Output_StatusBit, SM_Input_SyncClk));
    EXPECT_THAT(log.warnings(), IsEmpty());
}

TEST_F(Card, WithoutAProbeIsNotArmed)
{
    ASSERT_EQ(openBS(slot), SUCCESS);
    // Arming without a probe reports success; the warning is the sign that nothing was armed.
    EXPECT_EQ(arm(slot), SUCCESS);
    EXPECT_FALSE(card().stream.isArmed());
    EXPECT_THAT(log.warnings(), ElementsAre("basestation_PXI::EnableStream: No available stream "
                                            "channels open. System not armed."));
}

TEST_F(Card, RecordsAfterEveryArmAlsoWhereTheSessionWraps)
{
    openOneProbe();
    for (int round = 0; round < 18; ++round) {
        record(1ms);
        // One millisecond yields 20 to 30 packets. Packets left over from an earlier round would
        // push the count above 30, so arming has to start with an empty queue.
        EXPECT_THAT(queued(), AllOf(Ge(20), Le(30))) << "round " << round;
    }
}

TEST_F(Card, BoardThatDoesNotShakeHandsLeavesTheCardDisarmed)
{
    openOneProbe();
    // Holds the lowest bit of this register at 0, so the handshake cannot complete and arming
    // times out.
    card().registers.stickBits(0x4000'0104, 1, 0);
    EXPECT_EQ(arm(slot), TIMEOUT);
    // The trigger inputs must be off again after the failure, or a later trigger could start a
    // half-armed card.
    EXPECT_EQ(card().registers.read(0x8000'0160), 0xFFFFu);

    // Closing meets the same stuck bit and reports it, but must still cut the power.
    EXPECT_EQ(closeBS(slot), TIMEOUT);
    EXPECT_EQ(port(1).supplyVolts(), 0);
}

/// As many probes as the card takes.
class FullCard : public Card
{
protected:
    // Fills both docks of the headstage on a port and notes the probes for later. Each probe gets
    // its own number, 10 * port + dock, so port 3, dock 2 is 32. A probe type that needs two ports
    // passes the second as nextPort; the probe is still addressed by the first.
    void fill(int portNumber, Type type, sim::Port* nextPort = nullptr)
    {
        auto& headstage = sim::TwoDockHeadstage::plugInto(port(portNumber), type, nextPort);
        for (const int dock : {1, 2})
            m_seats.push_back(
                {portNumber, dock, &headstage.dock(dock, type, 10 * portNumber + dock)});
    }

    // Opens every probe before recording once, so that all of them stream together and data
    // landing in the wrong probe's queue would show up in the comparison.
    void expectEachToRecordItsOwnSamples()
    {
        for (const Seat& seat : m_seats) {
            ASSERT_EQ(openProbe(slot, seat.port, seat.dock), SUCCESS);
            ASSERT_EQ(init(slot, seat.port, seat.dock), SUCCESS);
        }
        record(2ms);
        for (const Seat& seat : m_seats)
            for (int source = 0; source < seat.probe->asicCount(); ++source)
                expectSamples(seat, source);
        EXPECT_THAT(log.errors(), IsEmpty());
    }

private:
    struct Seat
    {
        int port;
        int dock;
        // Points into the headstage plugged in by fill.
        sim::Gen2Probe* probe;
    };

    // Compares the first 50 packets of one source with the signal the simulated probe sent. The 2
    // ms recording must deliver at least that many; with fewer, the buffer's tail stays zero and
    // count in the message tells how many arrived.
    static void expectSamples(const Seat& seat, int source)
    {
        constexpr int kPackets = 50;
        constexpr int kChannels = 384;
        std::vector<std::int16_t> samples(kPackets * kChannels);
        int count = 0;
        ASSERT_EQ(readPackets(slot, seat.port, seat.dock, static_cast<streamsource_t>(source),
                              nullptr, samples.data(), kChannels, kPackets, &count),
                  SUCCESS);

        const sim::Signal signal = seat.probe->asic(source).signal().value();
        std::vector<std::int16_t> sent;
        // Samples lie packet by packet, so index 385 is channel 1 of packet 1.
        for (int i = 0; i < kPackets * kChannels; ++i)
            sent.push_back(signal.sample(i / kChannels, i % kChannels));
        // Compares inside EXPECT_TRUE so that a failure prints this message and not two lists of
        // 19200 samples.
        EXPECT_TRUE(samples == sent) << count << " packets from port " << seat.port << ", dock "
                                     << seat.dock << ", source " << source;
    }

    std::vector<Seat> m_seats;
};

TEST_F(FullCard, RecordsEightProbesOnFourPorts)
{
    fill(1, Type::kr2mFourShanks);
    fill(2, Type::kr2m2bOneShank);
    fill(3, Type::kr2mOneShank);
    fill(4, Type::kr2m2bFourShanks);
    expectEachToRecordItsOwnSamples();
}

TEST_F(FullCard, RecordsFour2CProbesOnTwoPairsOfPorts)
{
    // A 2C headstage occupies two ports, so four probes already use up all four.
    fill(1, Type::kr2m2c, &port(2));
    fill(3, Type::kr2m2c, &port(4));
    expectEachToRecordItsOwnSamples();
}

TEST_F(Card, IsTriggeredOnlyByAConnectedInputOnTheChosenEdge)
{
    openOneProbe();
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_AcquisitionTrigger, SM_Input_PXI3, true), SUCCESS);
    ASSERT_EQ(switchmatrix_setOutputTriggerEdge(slot, SM_Output_AcquisitionTrigger, TRIGGER_EDGE_1),
              SUCCESS);
    ASSERT_EQ(arm(slot), SUCCESS);
    // Bit 3 is PXI3 and bit 11 the default software trigger 1; both are cleared, which turns
    // 0xFFFF into 0xF7F7.
    EXPECT_EQ(card().registers.read(0x8000'0160), 0xF7F7u);

    ASSERT_EQ(setSWTriggerEx(slot, SW_TRIGGER_2), SUCCESS);
    triggers().driveBackplane(2, true);
    triggers().driveBackplane(2, false);
    triggers().driveBackplane(3, true);
    EXPECT_FALSE(card().stream.isRunning());
    triggers().driveBackplane(3, false);
    EXPECT_TRUE(card().stream.isRunning());
}

TEST_F(Card, InvertingTheSmaInputKeepsItsRoutesAndDoesNotTrigger)
{
    openOneProbe();
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_AcquisitionTrigger, SM_Input_SMATrigger, true),
              SUCCESS);
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_PXI6, SM_Input_SMATrigger, true), SUCCESS);
    ASSERT_EQ(arm(slot), SUCCESS);

    ASSERT_EQ(switchmatrix_setInputInversion(slot, SM_Input_SMATrigger, true), SUCCESS);

    EXPECT_TRUE(valueOf<bool>(switchmatrix_getInputInversion, slot, SM_Input_SMATrigger));
    EXPECT_TRUE(triggers().backplaneOutput(6));
    EXPECT_FALSE(triggers().backplaneOutput(5));
    // The trigger still waits for a rising edge, but of the inverted signal. Driving the connector
    // high is a falling edge there, and driving it low is the one that starts the card.
    triggers().driveSma(true);
    EXPECT_FALSE(card().stream.isRunning());
    triggers().driveSma(false);
    EXPECT_TRUE(card().stream.isRunning());
}

TEST_F(Card, SmaIsAnInputOrAnOutputButNeverBoth)
{
    openOneProbe();
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_AcquisitionTrigger, SM_Input_SMATrigger, true),
              SUCCESS);
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_PXI7, SM_Input_SMAStatus, true), SUCCESS);
    EXPECT_TRUE(connected(SM_Output_PXI7, static_cast<switchmatrixinput_t>(0x0100'0005)));
    // Inverting the output is refused while the connector is an input; once it is an output, the
    // same holds for inverting the input.
    EXPECT_EQ(switchmatrix_setOutputInversion(slot, SM_Output_SMA, true), PARAMETER_INVALID);

    ASSERT_EQ(switchmatrix_set(slot, SM_Output_SMA, SM_Input_PXI0, true), SUCCESS);
    // PXI0 is low, so the connector is driven low until the inversion below turns it high.
    EXPECT_EQ(triggers().smaOutput(), false);
    ASSERT_EQ(switchmatrix_setOutputInversion(slot, SM_Output_SMA, true), SUCCESS);
    EXPECT_EQ(triggers().smaOutput(), true);
    EXPECT_EQ(switchmatrix_setInputInversion(slot, SM_Input_SMATrigger, true), PARAMETER_INVALID);
    EXPECT_FALSE(connected(SM_Output_PXI7, SM_Input_SMAStatus));
    ASSERT_EQ(arm(slot), SUCCESS);
    // Arming writes the remembered trigger routes to the register. Just bit 11, software trigger
    // 1, may be cleared; a cleared SMA bit would mean that its route had been remembered.
    EXPECT_EQ(card().registers.read(0x8000'0160), 0xF7FFu) << "the SMA must not come back";

    ASSERT_EQ(switchmatrix_set(slot, SM_Output_PXI0, SM_Input_SMATrigger, true), SUCCESS);
    // No value means that the card has stopped driving the connector, which it must do before
    // using it as an input.
    EXPECT_EQ(triggers().smaOutput(), std::nullopt);
    EXPECT_FALSE(connected(SM_Output_SMA, SM_Input_PXI0));
}

TEST_F(Card, AnSmaOutputDisconnectsBothSmaInputsInEveryRegister)
{
    ASSERT_EQ(openBS(slot), SUCCESS);
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_PXI3, SM_Input_SMATrigger, true), SUCCESS);
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_PXI3, SM_Input_PXI1, true), SUCCESS);
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_PXI7, SM_Input_SMAStatus, true), SUCCESS);
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_AcquisitionTrigger, SM_Input_SMATrigger, true),
              SUCCESS);
    const auto& writes = card().registers.recordWrites();

    ASSERT_EQ(switchmatrix_set(slot, SM_Output_SMA, SM_Input_PXI0, true), SUCCESS);

    // In list order: the eight backplane lines, the SMA, the acquisition trigger, the status bit.
    std::vector<sim::RegisterWrite> expected;
    for (std::uint32_t line = 0; line < 8; ++line)
        expected.push_back({0x8000'0140 + 4 * line, line == 3 ? 0xFFFDu : 0xFFFFu});
    // The trigger register is blank because the card is not armed. The status bit keeps the sync
    // clock on bit 12, hence 0xEFFF.
    expected.insert(expected.end(),
                    {{0x8000'0168, 0xFFFF}, {0x8000'0160, 0xFFFF}, {0x8000'0164, 0xEFFF}});
    ASSERT_GE(writes.size(), expected.size());
    // Looks at the first eleven writes, which disconnect the inputs. They must come before the
    // connector is switched to output; what follows sets up the new route.
    EXPECT_THAT(std::vector(writes.begin(), writes.begin() + 11), ElementsAreArray(expected));
}

TEST_F(Card, InvertingTheSmaInputHoldsItOffEveryBackplaneLineItCanReach)
{
    ASSERT_EQ(openBS(slot), SUCCESS);
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_PXI2, SM_Input_SMATrigger, true), SUCCESS);
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_PXI5, SM_Input_PXI0, true), SUCCESS);
    const auto& writes = card().registers.recordWrites();

    ASSERT_EQ(switchmatrix_setInputInversion(slot, SM_Input_SMATrigger, true), SUCCESS);

    std::vector<sim::RegisterWrite> backplane;
    // Keeps the writes to the eight backplane registers, 0x140 up to but not including 0x160, and
    // drops the rest.
    std::ranges::copy_if(writes, std::back_inserter(backplane), [](const auto& write) {
        return write.address >= 0x8000'0140 && write.address < 0x8000'0160;
    });
    std::vector<sim::RegisterWrite> expected;
    for (std::uint32_t line = 0; line < 7; ++line)
        expected.push_back({0x8000'0140 + 4 * line, line == 5 ? 0xFFFEu : 0xFFFFu});
    expected.push_back({0x8000'0148, 0xFBFF});
    EXPECT_THAT(backplane, ElementsAreArray(expected));
}

TEST_F(Card, StatusBitTakesOneInputAtATime)
{
    ASSERT_EQ(openBS(slot), SUCCESS);
    ASSERT_EQ(switchmatrix_set(slot, SM_Output_StatusBit, SM_Input_PXI7, true), SUCCESS);

    // Bit 7 for PXI7 is cleared and bit 12 is set again, so the default sync clock has been
    // disconnected.
    EXPECT_EQ(card().registers.read(0x8000'0164), 0xFF7Fu);
    EXPECT_THAT(log.warnings(), ElementsAre(HasSubstr("Status bit rewiring happening.")));
}

TEST_F(Card, RefusedRoutesChangeNothing)
{
    const struct
    {
        switchmatrixoutput_t output;
        switchmatrixinput_t input;
        // The end of the expected message; the number in it is the line's enumerator in decimal.
        const char* error;
    } routes[]{
        {SM_Output_DAC0, SM_Input_PXI0, "Illegal switch matrix output line: 33554464"},
        {SM_Output_PXI0, SM_Input_SWTrigger2, "Illegal switch matrix input line: 16777218"},
        {SM_Output_SMA, SM_Input_SMAStatus,
         "Illegal switchmatrix request: input SMA -> output SMA"},
        {SM_Output_StatusBit, SM_Input_SMATrigger, "for SM_Input_SMATrigger: 33554435"},
        {SM_Output_PXI7, SM_Input_SMATrigger, "for SM_Input_SMATrigger: 33554443"},
        {SM_Output_PXI6, SM_Input_SMAStatus, "for SM_Input_SMATrigger: 33554442"},
    };
    const auto& writes = card().registers.recordWrites();

    for (const auto& [output, input, error] : routes) {
        EXPECT_EQ(switchmatrix_set(slot, output, input, true), PARAMETER_INVALID) << error;
        // Checked within the loop, because the next refusal replaces the last error.
        EXPECT_THAT(log.lastError(), EndsWith(error));
    }
    // From here on the calls succeed or merely warn: removing a route that cannot exist, setting
    // an edge on an output other than the trigger, and asking about or clearing outputs the card
    // does not have. None may reach a register.
    EXPECT_EQ(switchmatrix_set(slot, SM_Output_SMA, SM_Input_SMATrigger, false), SUCCESS);
    EXPECT_EQ(switchmatrix_setOutputTriggerEdge(slot, SM_Output_StatusBit, TRIGGER_EDGE_1),
              SUCCESS);
    EXPECT_FALSE(connected(SM_Output_DAC0, SM_Input_PXI0));
    EXPECT_EQ(switchmatrix_clear(slot, SM_Output_SMA1), SUCCESS);
    EXPECT_THAT(writes, IsEmpty());
    EXPECT_THAT(log.warnings(),
                ElementsAre("SwitchMatrixPXI::get: Illegal switch matrix output line: ",
                            "SwitchMatrixPXI::clear: Illegal switch matrix output line: 33554448"));
}

} // namespace
} // namespace Karvelonite::test
