/*
 * Drives a simulated box through the public API and the driver, and compares the register writes,
 * board state, queued packets and log that result. Tests on the plain rig attach, map or open the
 * box themselves, while the OpenBox tests begin with one that is open already. Time is simulated,
 * so packet counts and timeouts follow from how far the clock is advanced. Opening, arming,
 * triggering and closing are covered both when they succeed and when chips, status bits or
 * transfers fail.
 */
#include "tests/basestation/openbox.h"

namespace Karvelonite::test {
namespace {

using Writes = std::vector<sim::RegisterWrite>;

// Opening writes 1 here to arm and then 2 to start, and the same two bits are what it waits for.
// Software triggers go to the bits above them.
constexpr std::uint32_t kCommand = 0x4001'0004;

// Drops the writes whose upper 16 address bits are 0x8001, so that traffic to the board's chips
// does not disturb the comparison. It works on a copy, and the recorded list stays whole.
Writes withoutI2c(Writes writes)
{
    std::erase_if(writes, [](const auto& write) { return write.address >> 16 == 0x8001; });
    return writes;
}

// Builds the register writes of one successful open, in order. The comparison is by position, so a
// write that is added, left out or moved in the driver has to be matched here.
Writes openingSequence()
{
    Writes all;
    const auto then = [&](const Writes& more) { all.insert(all.end(), more.begin(), more.end()); };

    then({{0x4001'0000, 0}, {0x4001'0000, 2}, {0x7000'0004, 0}, {0x7100'0004, 0}});
    then({{0x4003'0008, 0}, {0x4003'0010, 0}, {0x4003'0014, 0}, {0x4003'0018, 0}});
    for (std::uint32_t at = 0; at < 48; at += 4)
        then({{0x4003'0020 + at, 0}});
    then({{0x4003'001C, 0}, {0x4003'000C, 0}, {0x4003'0004, 0}, {0x4003'0000, 3}});

    // Twelve rounds of four writes, grouped by round and not by register: the four addresses for
    // offset 0 come before any for offset 4.
    for (std::uint32_t at = 0; at < 48; at += 4)
        then({{0x4002'1000 + at, 0x4000},
              {0x4002'1040 + at, 0x4000},
              {0x4002'1800 + at, 0},
              {0x4002'1840 + at, 0}});
    // The comparator thresholds begin here: channel 0 has its own register at 0x4002'0000, and the
    // eleven others follow from 0x4002'0040. The high threshold is in the upper half of the word
    // and the low one in the lower half.
    then({{0x4002'000C, 0x14}, {0x4004'0098, 0}, {0x4006'000C, 0}, {0x4004'009C, 3229}});
    then({{0x4004'0090, 0x1B}, {0x4002'000C, 0x14}, {0x4002'0000, 0x3333'147B}});
    for (std::uint32_t at = 0; at < 44; at += 4)
        then({{0x4002'0040 + at, 0x3333'147B}});
    // Bit 0 switches the ADC stream on, once the range and thresholds are in place. Closing takes
    // the register back to 0x14.
    then({{0x4002'000C, 0x15}});
    // Setting a DAC voltage first clears the bits that tie the DAC to a probe channel, then writes
    // its code, hence two writes for each of the twelve DACs.
    for (std::uint32_t at = 0; at < 48; at += 4)
        then({{0x4004'0094, 0}, {0x4004'0000 + at, 0}});
    // The emulator settings live in this register, so opening ends any emulation left from before.
    then({{0x6000'0020, 0}, {0x6000'0020, 0}});

    then({{0x4001'0000, 3}, {0x4003'000C, 0x2}, {0x4001'0000, 2}});
    then({{0x4006'0000, 2}, {0x4003'000C, 0xA}, {0x4006'0000, 0}});
    // Arming is requested with 1 and starting with 2, and the two writes between them have to land
    // before the start.
    then({{kCommand, 1}, {0x4006'0004, 0x200'0000}, {0x4006'0008, 16}, {kCommand, 2}});
    then({{0x4003'0014, 1}, {0x4003'001C, 2}, {0x4001'000C, 500}});
    then({{0x4003'0018, 0}, {0x4003'0018, 1 << 18}, {0x4001'0000, 2}, {0x4006'0000, 0}});
    return all;
}

using Box = Rig;

TEST_F(Box, OpensWithTheSequenceThatItsLogicExpects)
{
    attachBasestation();
    // The reference stays bound to the growing record, so it has to be taken before the open whose
    // writes it is to show.
    const Writes& writes = box().registers.recordWrites();
    ASSERT_EQ(openBS(slot), SUCCESS);

    EXPECT_THAT(withoutI2c(writes), ElementsAreArray(openingSequence()));
    // Bits 4 to 7 of the switches must all be off after opening.
    EXPECT_EQ(box().board.switchLevels() & 0xF0, 0) << "supplies and deserializers stay off";
    EXPECT_THAT(box().board.monitors, Each(Property(&sim::Adc128d818::running, true)));
    EXPECT_THAT(log.errors(), IsEmpty());
    EXPECT_THAT(log.warnings(), IsEmpty());
}

TEST_F(Box, OpensWithAnyOneChipMissing)
{
    const std::pair<std::uint8_t, const char*> chips[] = {
        {0x3A, "ADC128D818 device not found on address 0x3a"},
        {0x3E, "ADC128D818 device not found on address 0x3e"},
        {0x6A, "ADC128D818 device not found on address 0x6a"},
        {0x40, "PCA9654 device not found on address 0x40"},
        {0x42, "PCA9654 device not found on address 0x42"},
        {0xA0, "EEPROM device not found on address 0xa0"},
        {0x18, "AD5694R device not found on address 0x18"},
    };
    attachBasestation();
    // The "test OK" lines are logged at level 5, so the level is raised to make their absence
    // meaningful.
    log.setLevel(5);
    sim::I2cSegment& bus = box().board.chips;

    for (const auto& [address, complaint] : chips) {
        SCOPED_TRACE(complaint);
        // The chip is remembered before it is detached, because it goes back on the bus at the end
        // of the round. Each round therefore misses one chip only, and one complaint is expected.
        sim::I2cDevice& chip = *bus.find(address);
        bus.detach(address);
        log.clear();

        EXPECT_EQ(bistBS(slot), SUCCESS);
        EXPECT_THAT(log.errors(), Contains(HasSubstr("not found")).Times(1));
        EXPECT_THAT(log.errors(),
                    Contains(std::string{"bs_dorvak_multiprobe::impl::InitDevices: "} + complaint));
        EXPECT_THAT(log.lines(5), Not(Contains(HasSubstr("test OK"))));
        bus.attach(address, chip);
    }
}

TEST_F(Box, AMissingMainSupplyMonitorIsReportedOnlyByThePeripheralTest)
{
    attachBasestation();
    box().board.chips.detach(0x3A);

    EXPECT_EQ(openBS(slot), SUCCESS);
    EXPECT_THAT(log.errors(), ElementsAre("bs_dorvak_multiprobe::impl::InitDevices: ADC128D818 "
                                          "device not found on address 0x3a"));
    char lastError[128] = {};
    getLastErrorMessage(lastError, sizeof lastError);
    EXPECT_THAT(std::string{lastError}, EndsWith("ADC128D818 device not found on address 0x3a"));
    // With its monitor gone, the main supply cannot be seen to come up, so opening ends in the
    // same warning as a supply that is too low, and still succeeds.
    EXPECT_THAT(log.warnings(), ElementsAre(EndsWith("VMain detection failed with timeout")));
}

TEST_F(Box, WaitsHalfASecondForItsMainSupply)
{
    attachBasestation();
    // At 8.9 V the supply does not count as present. Opening waits out the full 500 ms of
    // simulated time and then goes on; the 20 ms on top leave room for the rest of the sequence.
    box().board.mainVolts = 8.9;

    EXPECT_THAT(clock.measure([] { EXPECT_EQ(openBS(slot), SUCCESS); }),
                AllOf(Ge(500ms), Lt(520ms)));
    EXPECT_THAT(log.warnings(), ElementsAre(EndsWith("VMain detection failed with timeout")));
}

TEST_F(Box, GivesUpOnAStatusBitThatNeverComes)
{
    attachBasestation();
    for (const auto& [mask, awaited] : {std::pair{1U, "to arm"}, std::pair{2U, "to start"}}) {
        log.clear();
        // Holds the masked status bits at 0, replacing the mask of the round before. With bit 1
        // alone stuck, arming succeeds and the wait for the start is what times out.
        box().registers.stickBits(kCommand, mask, 0);
        EXPECT_EQ(openBS(slot), TIMEOUT);
        EXPECT_THAT(log.errors(), Contains(EndsWith(awaited)));
    }

    // An empty mask lets the bits go again, so the box that failed to open twice must now open
    // normally.
    box().registers.stickBits(kCommand, 0, 0);
    ASSERT_EQ(openBS(slot), SUCCESS);
    plug<sim::Headstage>(1);
    ASSERT_EQ(openPort(slot, 1), SUCCESS);

    box().registers.stickBits(kCommand, 3, 0);
    EXPECT_EQ(arm(slot), TIMEOUT);
    // Closing reports the timeout but must not stop at it, or supplies would stay switched on.
    EXPECT_EQ(closeBS(slot), TIMEOUT);
    EXPECT_EQ(box().board.switchLevels(), 0) << "the close went on to its end";
}

TEST_F(Box, WorksFromScanToUnpluggingAndThenAgain)
{
    sim::UsbBox& hardware = attachBox();
    // The second round shows that closing and unplugging leave nothing behind that hinders a new
    // scan, mapping and open.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(scanBS(), SUCCESS);
        ASSERT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);
        ASSERT_EQ(openBS(slot), SUCCESS);
        hardware.adc.setInput(5, -1.25);
        // The input is low before arming, so that raising it later gives the edge that starts the
        // acquisition.
        hardware.setSmaInput(false);

        ASSERT_EQ(switchmatrix_clear(slot, SM_Output_AcquisitionTrigger), SUCCESS);
        ASSERT_EQ(switchmatrix_set(slot, SM_Output_AcquisitionTrigger, SM_Input_SMA1, true),
                  SUCCESS);
        ASSERT_EQ(arm(slot), SUCCESS);
        hardware.setSmaInput(true);
        clock.advance(10ms);

        PacketInfo info[100];
        std::int16_t samples[100][12];
        int count = 0;
        ASSERT_EQ(ADC_readPackets(slot, info, samples[0], 12, 100, &count), SUCCESS);
        ASSERT_EQ(count, 100);
        // Channel 5 holds -1.25 V in a range of 5 V: -1.25 / 5 * 32768 = -8192.
        EXPECT_THAT(samples[99], ElementsAre(0, 0, 0, 0, 0, -8192, 0, 0, 0, 0, 0, 0));
        EXPECT_NEAR(valueOf<double>(ADC_read, slot, 5), -1.25, 2e-4);

        ASSERT_EQ(DAC_enableOutput(slot, 7, true), SUCCESS);
        ASSERT_EQ(DAC_setVoltage(slot, 7, 2.5), SUCCESS);
        EXPECT_EQ(hardware.dacs.volts(7), 2.5);

        // A sample of 8192 is a quarter of full scale, so DAC 0 shows 1.25 V as soon as the
        // trigger has come.
        const std::int16_t wave[] = {8192, -8192};
        ASSERT_EQ(DAC_enableOutput(slot, 0, true), SUCCESS);
        ASSERT_EQ(waveplayer_writeBuffer(slot, wave, 2), SUCCESS);
        ASSERT_EQ(waveplayer_arm(slot, false), SUCCESS);
        ASSERT_EQ(setSWTriggerEx(slot, SW_TRIGGER_2), SUCCESS);
        EXPECT_EQ(hardware.dacs.volts(0), 1.25);

        ASSERT_EQ(closeBS(slot), SUCCESS);
        EXPECT_FALSE(hardware.dacs.isPlaying());
        EXPECT_FALSE(hardware.stream.isRunning());

        hardware.unplug();
        ASSERT_EQ(scanBS(), SUCCESS);
        EXPECT_FALSE(valueOf<bool>(detectBS, slot));
        hardware.plug();
    }
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(Box, TakesItsSerialNumberFromUsbAndTheRestFromItsEeprom)
{
    // The EEPROM holds serial number 99, yet 1234 is expected below: USB wins for the serial
    // number, while version and product number come from this record.
    attachBox().board.eeprom.burn(0, sim::Identity{"BOX_7", 99, 3, 1}.record());
    ASSERT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);

    const auto id = valueOf<HardwareID>(getBSCHardwareID, slot);
    EXPECT_EQ(std::uint64_t{id.serialNumber}, 1234U);
    EXPECT_EQ(id.majorVersion, 3);
    EXPECT_STREQ(id.productNumber, "BOX_7");
    EXPECT_NEAR(valueOf<double>(bs_getTemperature, slot), 34.452, 1e-3);
}

TEST_F(OpenBox, ClosingStopsTheAdcStreamAndUnbindsItsQueue)
{
    // The packet is made while the ADC lane exists, since closing leaves the lane empty and there
    // would be nothing to make it from.
    sim::ByteString packet = sim::packetOf(box().adc.lane().value(), 0);
    const std::size_t size = packet.size();
    // Adds spare bytes behind the packet, while OnData is still told the size taken before.
    packet.resize(sizeof(kr_packet_t) + size);
    // As the stream thread hands a buffer on.
    const auto deliver = [&] { driver().streamProcessor()->OnData({packet.data(), size}); };
    deliver();
    ASSERT_EQ(queuedAdcPackets(), 1);

    ASSERT_EQ(closeBS(slot), SUCCESS);
    EXPECT_EQ(peek(0x4002'000C), 0x14U) << "the range stays";
    EXPECT_FALSE(box().adc.lane()) << "the box sends no ADC packets";
    // The same data arrives once more after the close. The count stays at 1 because the queue is
    // no longer bound to the stream.
    deliver();
    EXPECT_EQ(queuedAdcPackets(), 1);
}

TEST_F(OpenBox, StoresItsIdentityWhole)
{
    // The two sides take their arguments in different orders: major, minor, serial number and name
    // here, but name, serial number, major and minor in the expected record.
    driver().Store(makeHardwareID(5, 6, 77, "A_NAME_ACROSS_THREE_PAGES"));
    EXPECT_EQ(box().board.eeprom.bytes(0, 50),
              (sim::Identity{"A_NAME_ACROSS_THREE_PAGES", 77, 5, 6}.record()));
}

TEST_F(OpenBox, MeasuresANegativeRailAgainstItsPositiveTwin)
{
    // Both inputs are positive, while the rail is negative, so its voltage has to be computed and
    // cannot be read off either input as it stands.
    box().board.monitors[1].inputs[2] = [] { return 1.0; };
    box().board.monitors[1].inputs[3] = [] { return 1.28; };
    EXPECT_NEAR(driver().peripherals().ReadMonitorVoltage(BoxMonitor::VPN15_DCDC), -13.013333,
                1e-6);
}

TEST_F(OpenBox, StreamsOnlyAfterArmAndARoutedTrigger)
{
    ASSERT_EQ(setSWTrigger(slot), SUCCESS);
    EXPECT_FALSE(box().stream.isRunning()) << "muted until armed";

    ASSERT_EQ(arm(slot), SUCCESS);
    // The second software trigger is not routed to the acquisition, so the armed stream stays
    // still and the queue empty.
    ASSERT_EQ(setSWTriggerEx(slot, SW_TRIGGER_2), SUCCESS);
    clock.advance(10ms);
    EXPECT_EQ(queuedAdcPackets(), 0);

    ASSERT_EQ(setSWTrigger(slot), SUCCESS);
    clock.advance(10ms);
    // 10 ms at about 30 packets per ms make 300, with some leeway for where the first and last
    // packet fall.
    EXPECT_NEAR(queuedAdcPackets(), 300, 8);
}

TEST_F(OpenBox, ArmingNeverTriggersWhateverTheEdgeAndInversion)
{
    for (const bool inverted : {false, true}) {
        for (const triggeredge_t edge : {TRIGGER_EDGE_1, TRIGGER_EDGE_2}) {
            // Inversion changes the level at which the trigger output rests, and arming must not
            // take that for an edge. All four combinations are tried, and bit 0 of 0x4001'0000
            // tells which edge was chosen.
            switchmatrix_setOutputInversion(slot, SM_Output_AcquisitionTrigger, inverted);
            switchmatrix_setOutputTriggerEdge(slot, SM_Output_AcquisitionTrigger, edge);
            ASSERT_EQ(arm(slot), SUCCESS);
            EXPECT_TRUE(box().stream.isArmed());
            EXPECT_EQ(peek(0x4001'0000) & 1, edge == TRIGGER_EDGE_1 ? 1U : 0U);
        }
    }
}

TEST_F(OpenBox, EachArmIsANewSessionThatDropsTheLastOnesPackets)
{
    // Puts a nonzero value in the register by hand, so that the 0 read later shows that arming
    // resets it.
    box().registers.write(0x4001'0010, 14);
    record(10ms);
    record(5ms);

    EXPECT_EQ(peek(0x4001'0010), 0U);
    // Only the 5 ms of the second recording count, 5 * 30 = 150. Had the first session's packets
    // been kept, there would be about 450.
    EXPECT_NEAR(queuedAdcPackets(), 150, 8);
}

TEST_F(OpenBox, StaysUnarmedWithoutASource)
{
    // The ADC is the only source while no port is open, so without it arming leaves the stream
    // disabled and warns.
    ASSERT_EQ(ADC_enableProbe(slot, false), SUCCESS);
    record(1ms);

    EXPECT_FALSE(box().stream.isRunning());
    EXPECT_THAT(log.warnings(), ElementsAre("bs_dorvak_multiprobe::EnableStream: "
                                            "No active/open datastreams, stream disabled"));
}

TEST_F(OpenBox, AFailedArmKeepsTheTriggerEdgeAndCanBeRepeated)
{
    record(1ms);
    // The second lambda states what must hold after a failed arm: the edge register reads 2 as
    // before, and a fresh recording of 1 ms, about 30 packets, works without reopening.
    failEachCall([] { return arm(slot); },
                 [&] {
                     EXPECT_EQ(peek(0x4001'0000), 2U);
                     record(1ms);
                     EXPECT_GT(queuedAdcPackets(), 20);
                 });
}

TEST_F(OpenBox, SoftwareTriggersShareOneCommand)
{
    const Writes& writes = box().registers.recordWrites();
    EXPECT_EQ(setSWTriggerEx(slot, swtriggerflags_t{7}), SUCCESS);
    EXPECT_EQ(setSWTriggerEx(slot, swtriggerflags_t{9}), SUCCESS);
    // Both calls succeed, yet the record holds a single write, with bits 2 and 3 set together.
    EXPECT_EQ(writes, (Writes{{kCommand, 12}}));
}

TEST_F(OpenBox, NumbersItsStreamsByPortAndThenBandOrDock)
{
    using enum PSBDecoderType;
    // The numbers fit four per port plus an offset: LFP adds 1 for Kr1 and the second dock adds 1
    // for Kr2m, so both give 1 * 4 + 1 = 5. For Qel the dock and for KRM2b the band makes no
    // difference.
    EXPECT_EQ(driver().getStreamSourceID(1, 0, Kr1, SOURCE_LFP), 5);
    EXPECT_EQ(driver().getStreamSourceID(0, 1, Qel, SOURCE_AP), 0);
    EXPECT_EQ(driver().getStreamSourceID(1, 1, Kr2m, SOURCE_AP), 5);
    EXPECT_EQ(driver().getStreamSourceID(1, 0, KRM2b, SOURCE_LFP), 4);
    EXPECT_FALSE(driver().getStreamSourceID(0, 0, Kr1, streamsource_t{2}));
    for (const PSBDecoderType decoder : {none, Vintaro, KRM2c})
        EXPECT_FALSE(driver().getStreamSourceID(0, 0, decoder, SOURCE_AP));
}

TEST_F(OpenBox, EmulatesAHeadstageWithoutCableOrSupplyUntilItIsReopened)
{
    driver().setEmulationMode(SlotEmulationMode::Linear);
    driver().setEmulatorType(SlotEmulatorType::KRM);
    driver().setEmulatorSyncPattern(kDefaultSyncPattern);
    // Ports count from 0 in the driver and from 1 in the API, so this is the port 2 that is read
    // below.
    driver().getPort(1).setEmulationMode(PortEmulationMode::KRM);
    EXPECT_EQ(resultOf([] { driver().setEmulationMode(SlotEmulationMode{3}); }), PARAMETER_INVALID);
    EXPECT_EQ(resultOf([] { driver().setEmulatorType(SlotEmulatorType::Vintaro); }), NOTSUPPORTED);

    EXPECT_EQ(peek(0x6000'0020), 0b0110U);
    EXPECT_EQ(driver().getEmulatorSyncPattern(), kDefaultSyncPattern);
    EXPECT_EQ(textOf(readHSPN, slot, 2), "KRM_HS_EM");
    EXPECT_EQ(port(2).control() & 1, 1U);
    EXPECT_EQ(port(2).supplyVolts(), 0);

    ASSERT_EQ(closeBS(slot), SUCCESS);
    // Opening clears the emulator register and the sync pattern, so the emulated headstage is gone
    // afterwards.
    ASSERT_EQ(openBS(slot), SUCCESS);
    EXPECT_EQ(peek(0x6000'0020), 0U);
    EXPECT_EQ(driver().getEmulatorSyncPattern(), SyncPattern{});
    EXPECT_FALSE(valueOf<bool>(detectHeadStage, slot, 2));
}

} // namespace
} // namespace Karvelonite::test
