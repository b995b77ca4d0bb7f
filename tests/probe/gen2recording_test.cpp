/*
 * Takes Gen2 probes from opening to reading their packets, against simulated hardware and a clock
 * that the tests move by hand. A recording is started, time advances, and the packets read back
 * must carry the samples of the right ASIC and timestamps that count up without a gap or a repeat.
 * Further tests follow the packet queues as probes are closed, unplugged or fail to open, since a
 * queue must not outlast its open probe. Others load gain files and compare the simulated
 * calibration tables, or cover emulated probes, lost acknowledges, callbacks and refused stream
 * sources.
 */
#include "api/walk.h"
#include "probe/streamingprobe.h"
#include "tests/probe/gen2rig.h"

#include <atomic>

namespace Karvelonite::test {
namespace {

using Table = sim::Port::Table;

/// Reads what has come, which must be `signal` from its first packet on.
void expectPackets(int slot, int dock, int source, const sim::Signal& signal)
{
    // Timestamps are expected to start at 0, so this has to be the first read of a recording. The
    // 5 ms that the callers record yield about 150 packets at 30 a millisecond, enough for these
    // 40.
    constexpr int kPackets = 40;
    std::vector<PacketInfo> info(kPackets);
    std::vector<std::int16_t> samples(kPackets * 384);
    int count = 0;
    ASSERT_EQ(readPackets(slot, 1, dock, static_cast<streamsource_t>(source), info.data(),
                          samples.data(), 384, kPackets, &count),
              SUCCESS);
    ASSERT_EQ(count, kPackets);
    for (int packet = 0; packet < kPackets; ++packet) {
        ASSERT_EQ(info[packet].timestamp, static_cast<std::uint32_t>(packet));
        for (int channel = 0; channel < 384; ++channel)
            ASSERT_EQ(samples[packet * 384 + channel], signal.sample(packet, channel));
    }
}

class Gen2Recording : public Gen2Rig, public WithParamInterface<std::tuple<Gen2Model, Platform>>
{
protected:
    Gen2Recording() { attach(std::get<Gen2Model>(GetParam()), std::get<Platform>(GetParam())); }
};

INSTANTIATE_TEST_SUITE_P(Of, Gen2Recording, Combine(ValuesIn(kGen2Families), ValuesIn(kPlatforms)),
                         [](const auto& test) {
                             return PrintToString(std::get<0>(test.param)) + "_" +
                                    PrintToString(std::get<1>(test.param));
                         });

TEST_P(Gen2Recording, EachDockDeliversTheSamplesOfItsOwnProbe)
{
    start(1);
    start(2);
    // Channel 0 gets electrode 384 on dock 2 and keeps electrode 0 on dock 1, so settings that
    // went to the wrong dock show up. The uploads run in the opposite order to the openings for
    // the same reason.
    ASSERT_EQ(selectElectrode(slot, 1, 2, /*channel*/ 0, /*shank*/ 0, /*bank*/ 1), SUCCESS);
    upload(2);
    upload(1);
    EXPECT_THAT(asic(0, 1).connectedElectrodes(0), AllOf(Contains(0), Not(Contains(384))));
    EXPECT_THAT(asic(0, 2).connectedElectrodes(0), AllOf(Contains(384), Not(Contains(0))));

    record(5ms);

    for (const int dock : {1, 2})
        for (int base = 0; base < board->probe(dock).asicCount(); ++base)
            expectPackets(slot, dock, base, asic(base, dock).signal().value());
    EXPECT_THAT(log.errors(), IsEmpty());
}

class Gen2LongestLatency : public Gen2Rig, public WithParamInterface<Platform>
{
protected:
    Gen2LongestLatency() { attach(kKr2mMs, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(On, Gen2LongestLatency, ValuesIn(kPlatforms), PrintToStringParamName());

TEST_P(Gen2LongestLatency, RecordsWithoutAGap)
{
    ASSERT_EQ(setParameter(KR_PARAM_STREAM_LATENCY_US, 250'000), SUCCESS);
    start();
    // Starts the stream without letting time pass; the loop below moves the clock.
    record(0ms);

    std::vector<PacketInfo> info(16384);
    std::uint32_t expected = 0;
    for (int step = 0; step < 120; ++step) {
        clock.advance(10ms);
        int count = 0;
        ASSERT_EQ(readPackets(slot, 1, 1, SOURCE_AP, info.data(), nullptr, 0, 16384, &count),
                  SUCCESS);
        // `expected` runs on across the reads, so a packet lost or repeated between two of them
        // fails like one within a read. Even 250 ms of packets, 7,500, fit into the 16384 that a
        // read may return.
        for (int packet = 0; packet < count; ++packet, ++expected)
            ASSERT_EQ(info[packet].timestamp, expected) << "after " << step * 10 << " ms";
    }
    // 1.2 s at 30 packets a millisecond, less the buffer that is still filling.
    EXPECT_GT(expected, 20'000u);
    EXPECT_THAT(log.errors(), IsEmpty());
}

/// A box whose driver, when a read of the stream times out, says that it took nothing, or writes no
/// count at all.
class Gen2Pause : public Gen2Rig, public WithParamInterface<bool>
{
protected:
    Gen2Pause()
    {
        attach(kKr2mMs);
        box().timeoutReportsCount = GetParam();
        // The lambda holds its own copy of the pointer. `sent` is destroyed before the base class,
        // and the copy keeps the value alive for as long as the device keeps the function.
        device().stream.pacemaker = [sent = sent] { return sent->load(); };
    }

    /// Lets the probe have sent its first `packets` packets.
    void sendUpTo(int packets)
    {
        *sent = sim::Time{1s} * packets / 30'000 + 1ns;
        // The time just set follows from 30,000 packets a second: 100 packets make 3,333,333 ns
        // after truncation, and the added nanosecond makes up for the fraction that was cut off.
        clock.advance(1ms);
    }

    const std::shared_ptr<std::atomic<sim::Time>> sent =
        std::make_shared<std::atomic<sim::Time>>(0ns);
};

INSTANTIATE_TEST_SUITE_P(, Gen2Pause, Bool(), [](const auto& row) {
    return row.param ? "DriverCountsWhatATimeOutTook" : "DriverLeavesTheCountAlone";
});

TEST_P(Gen2Pause, APauseLongerThanThePipeTimeOutRepeatsNoPacket)
{
    // Buffers of 20 packets, so that no read is half full as the pause begins: a driver that counts
    // nothing on a time-out leaves what came to the next read.
    ASSERT_EQ(setParameter(KR_PARAM_STREAM_LATENCY_US, 666), SUCCESS);
    start();
    record(0ms);
    sendUpTo(100);
    // 1.5 s go by while `sent` stands still, so the stream runs dry although neither the probe nor
    // the recording is stopped.
    for (int step = 0; step < 15; ++step)
        clock.advance(100ms);
    sendUpTo(200);

    std::vector<PacketInfo> info(1000);
    int count = 0;
    // There is room for 1000 packets though 200 were sent, so a repeated packet raises the count
    // and is not cut off unseen.
    ASSERT_EQ(readPackets(slot, 1, 1, SOURCE_AP, info.data(), nullptr, 0, 1000, &count), SUCCESS);
    ASSERT_EQ(count, 200);
    for (int packet = 0; packet < count; ++packet)
        ASSERT_EQ(info[packet].timestamp, static_cast<std::uint32_t>(packet));
    EXPECT_THAT(log.errors(), IsEmpty());
}

class Gen2Lifecycle : public EveryGen2Model
{
protected:
    int queueRoom()
    {
        // Starts at -1, so that a call that writes nothing is not mistaken for the 0 of a dock
        // without a queue.
        int room = -1;
        EXPECT_EQ(getPacketFifoStatus(slot, 1, 1, SOURCE_AP, nullptr, &room), SUCCESS);
        return room;
    }

    /// A packet that a stale binding would carry into freed memory.
    void sendPacketsForDock1()
    {
        start(2);
        // The registers are set in the simulated ASICs directly, past the driver, because dock 1
        // has to send while its probe is not open.
        for (int base = 0; base < board->probe(1).asicCount(); ++base) {
            asic(base).poke(/*OP_MODE*/ 0, 0x40);
            asic(base).poke(/*REC_MODE*/ 1, 0xC8);
        }
        record(5ms);
    }

    const sim::CalibrationTable& tableOf(int channel)
    {
        // Adding the number of the ASIC relies on the tables of the bases having consecutive
        // values: channel 1535 of a 2C probe is entry 383 of the table at base0 + 3.
        const Table first = model.type == kKr2mMs.type ? Table::dock1 : Table::base0;
        return port(1).calibration(static_cast<Table>(static_cast<int>(first) + channel / 384));
    }
    double gain(int channel) { return tableOf(channel).gain(channel % 384); }
    std::uint32_t gainWord(int channel) { return tableOf(channel).gainWords[channel % 384]; }

    /// Every channel gets 0.5, but for those that `laterRows` name.
    std::string gainFile(const std::string& laterRows) const
    {
        // The file begins with the serial number. A row for each channel follows, because a 2C
        // probe refuses an incomplete file, and `laterRows` come last so that they override the
        // 0.5.
        std::string text = std::to_string(sim::Gen2Probe::kSerialNumber) + "\r\n";
        for (int channel = model.channels - 1; channel >= 0; --channel)
            text += std::to_string(channel) + ",0.5\r\n";
        return text + laterRows;
    }

    KR_ErrorCode loadGains(const std::string& text)
    {
        // The temporary file lives until the end of the full expression, hence until the call has
        // returned.
        return setGainCalibration(slot, 1, 1, TemporaryFile{text}.name());
    }
};

INSTANTIATE_TEST_SUITE_P(Of, Gen2Lifecycle, ValuesIn(kGen2Families), PrintToStringParamName());

TEST_P(Gen2Lifecycle, ClosingGivesTheQueuesBackAndLeavesTheStream)
{
    start();
    EXPECT_EQ(queueRoom(), 16384);
    // A weak pointer does not keep the queue alive, so finding it expired after the close shows
    // that no owner is left, on the side of the stream either.
    const std::weak_ptr queue = dynamic_cast<streamingprobe&>(probeAt(slot, 1, 1)).queue(0);

    ASSERT_EQ(closeProbe(slot, 1, 1), SUCCESS);

    EXPECT_TRUE(queue.expired());
    sendPacketsForDock1();
    EXPECT_EQ(queueRoom(), 0);
}

TEST_P(Gen2Lifecycle, EachQueueHoldsItsPacketsAndLittleMore)
{
    start();
    // A header of 16 bytes and 384 samples of 12 bits.
    constexpr double kPacketBytes = 16 + 384 * 12 / 8;
    const auto& probe = dynamic_cast<streamingprobe&>(probeAt(slot, 1, 1));
    for (int base = 0; base < board->probe(1).asicCount(); ++base) {
        const auto queue = probe.queue(base);
        EXPECT_GE(queue->largestPacket(), kPacketBytes);
        // A packet takes 16 + 576 = 592 bytes, so 16384 of them take 9,699,328. The bound allows
        // about 11.15 million, 15 percent more.
        EXPECT_LE(queue->storageBytes(), 1.15 * 16384 * kPacketBytes);
    }
}

TEST_P(Gen2Lifecycle, AFailedOpenLeavesNothingBoundAndCanBeRepeated)
{
    // The chip at this address is made to vanish. On a 2C probe it is the last of four ASICs, so
    // the other three still answer when the opening fails.
    const std::uint8_t address = model.type == k2bMs.type ? 0x20 : 0xE0;
    sim::I2cSegment& chips = board->probe(1).chips();
    sim::I2cDevice& silenced = *chips.find(address);
    ASSERT_EQ(queueRoom(), 0);
    // Counted before the failure, so that a handle which the failed opening keeps shows up as a
    // difference.
    const int handles = freeHandles();

    chips.detach(address);
    EXPECT_EQ(openProbe(slot, 1, 1), model.type == k2c.type ? NO_PROBE : TIMEOUT);
    chips.attach(address, silenced);

    EXPECT_EQ(freeHandles(), handles);
    sendPacketsForDock1();
    EXPECT_EQ(queueRoom(), 0);

    start();
    record(5ms);
    expectPackets(slot, 1, 0, asic().signal().value());
}

TEST_P(Gen2Lifecycle, AProbeThatWasPulledOutCanBeClosed)
{
    start();
    port(1).unplug();

    // The probe cannot be reached any more, yet closing has to report success and give up the
    // queue.
    EXPECT_EQ(closeProbe(slot, 1, 1), SUCCESS);
    EXPECT_EQ(queueRoom(), 0);
}

TEST_P(Gen2Lifecycle, GainsComeFromAFileUntilTheNextOpen)
{
    start();
    const int last = model.channels - 1;

    // Both rows override the 0.5 of the same channel. Blanks may surround the comma, a semicolon
    // separates as well, and the last row needs no line end.
    ASSERT_EQ(loadGains(gainFile("12 , 0.75\n13;1.25")), SUCCESS);
    EXPECT_THAT((std::array{gain(0), gain(12), gain(13), gain(last)}),
                ElementsAre(0.5, 0.75, 1.25, 0.5));
    EXPECT_THAT(log.warnings(), Not(Contains(HasSubstr("calibration"))));

    ASSERT_EQ(setParameter(KR_PARAM_NEGATE_GAIN_CORRECTION, 1), SUCCESS);
    EXPECT_EQ(loadGains(gainFile("")), SUCCESS);
    // The parameter acts while a file is loaded: it is back at 0 before the gain is read, and the
    // table still holds -0.5.
    ASSERT_EQ(setParameter(KR_PARAM_NEGATE_GAIN_CORRECTION, 0), SUCCESS);
    EXPECT_EQ(gain(12), -0.5);

    ASSERT_EQ(closeProbe(slot, 1, 1), SUCCESS);
    start();
    EXPECT_THAT((std::array{gain(0), gain(last)}), Each(1.0));
}

TEST_P(Gen2Lifecycle, ABadRowEndsAGainFile)
{
    start();
    // A 2C probe needs a value for each channel and leaves its table alone when a load returns an
    // error. The other probes keep the rows that came before the bad one.
    const bool allOrNothing = model.type == k2c.type;

    EXPECT_EQ(loadGains(gainFile("1536,0.25\n")), WRONG_CHANNEL);
    EXPECT_EQ(gain(3), allOrNothing ? 1.0 : 0.5);

    EXPECT_EQ(loadGains(std::to_string(sim::Gen2Probe::kSerialNumber) + "\n3,0.25\n"),
              allOrNothing ? CSV_READ_ERROR : SUCCESS);
    EXPECT_EQ(gain(3), allOrNothing ? 1.0 : 0.25);

    // Unlike a channel out of range, a malformed row is no error: the load succeeds with a
    // warning, and channel 3 keeps its 0.5 because the row for it comes too late.
    EXPECT_EQ(loadGains(gainFile("2,x\n3,0.75\n")), SUCCESS);
    EXPECT_EQ(gain(3), 0.5);
    EXPECT_THAT(log.warnings(), Contains(HasSubstr("the rest of the file was not read")));

    // A blank alone separates nothing: the 2 is not taken for a separator, nor .25 for the factor.
    log.clear();
    EXPECT_EQ(loadGains(gainFile("13 2.25\n14,0.75\n")), SUCCESS);
    EXPECT_THAT((std::array{gain(13), gain(14)}), Each(0.5));
    EXPECT_THAT(log.warnings(), Contains(HasSubstr("the rest of the file was not read")));
}

// A number that runs on into a fraction, an exponent or a decimal comma makes its row malformed,
// as a row of words is: the file ends there, with a warning, and the rows before it stay.
TEST_P(Gen2Lifecycle, AGainRowIsAppliedOnlyWhenEachOfItsNumbersEndsWhereItWasWritten)
{
    start();
    constexpr std::array kUnread{0.5, 0.5, 0.5, 0.5};
    // `13,0,98` changes nothing, but `13,0.75,5` sets channel 13 to 0.75: a comma and digits count
    // as a decimal comma behind a whole number, not behind one that has its fraction already. A
    // single other character, as in `13/+.75` or `13e 0.75`, separates channel and factor like a
    // comma.
    const struct
    {
        const char* rows;
        // The row `14,0.25` follows each case, so channel 14 tells whether reading went on (0.25)
        // or ended (0.5). Channels 1 and 10 catch a number that was read in part, such as the 1 of
        // `1e1`, or with its exponent.
        std::array<double, 4> gains; // of channels 1, 10, 13 and 14
        bool endsTheFile;
    } files[] = {
        {"13;0,98", kUnread, true},
        {"13,0,98", kUnread, true},
        {"1e1,0.75", kUnread, true},
        {"13E+0,0.75", kUnread, true},
        {"1e1;0.75", kUnread, true},
        {"13E+0;0.75", kUnread, true},
        {"13.,0.75", kUnread, true},
        {"13.0,0.75", kUnread, true},
        // Too large for an int, and not wrapped round to 13.
        {"4294967309,0.75", kUnread, true},
        {"99999999999999999999,0.75", kUnread, true},
        {"13 ,\t0.75\r", {0.5, 0.5, 0.75, 0.25}, false},
        {"13,\n0.75", {0.5, 0.5, 0.75, 0.25}, false},
        {"13/+.75", {0.5, 0.5, 0.75, 0.25}, false},
        {"13,75e-2", {0.5, 0.5, 0.75, 0.25}, false},
        {"13e 0.75", {0.5, 0.5, 0.75, 0.25}, false},
        {"13,1", {0.5, 0.5, 1, 0.25}, false},
        {"13,0.75 10,0.25", {0.5, 0.25, 0.75, 0.25}, false},
        {"13,1e-400", {0.5, 0.5, 0, 0.25}, false},
        {"13,0.75,", {0.5, 0.5, 0.75, 0.5}, true},
        {"13,0.75,5", {0.5, 0.5, 0.75, 0.5}, true},
        {"13,1,", {0.5, 0.5, 1, 0.5}, true},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.rows);
        log.clear();

        ASSERT_EQ(loadGains(gainFile(std::string{file.rows} + "\n14,0.25\n")), SUCCESS);

        EXPECT_THAT((std::array{gain(1), gain(10), gain(13), gain(14)}),
                    ElementsAreArray(file.gains));
        EXPECT_THAT(log.warnings(), calibrationWarnings(file.endsTheFile));
    }
}

// The register holds minus the factor as sent, in Q2.14: -2 (0x8000) up to just below +2 (0x7FFF).
// A factor must lie strictly between -2 and 2, whichever sign the parameter sends it with.
TEST_P(Gen2Lifecycle, AGainFactorThatTheRegisterCannotHoldEndsTheFileAndLeavesItsChannel)
{
    start();
    const bool allOrNothing = model.type == k2c.type;
    const struct
    {
        const char* factor;
        bool negated;
        const char* shown;
    } rows[] = {
        {"3.0", false, "3"},
        {"5", false, "5"},
        {"1e9", false, "1e+09"},
        {"-1e9", true, "-1e+09"},
        {"1e400", false, "inf"},
        {"-1e999", true, "-inf"},
        {"nan", false, "nan"},
        {"NaN", true, "nan"},
        {"inf", false, "inf"},
        {"-inf", false, "-inf"},
        {"-Infinity", true, "-inf"},
        {"2", false, "2"},
        {"-2", false, "-2"},
        {"2.0000000000000004", false, "2.0000000000000004"},
        {"2", true, "2"},
        {"-2", true, "-2"},
        {"-2.0000000000000004", true, "-2.0000000000000004"},
        {"1.7976931348623157e308", false, "1.7976931348623157e+308"},
        {"-1.7976931348623157e308", true, "-1.7976931348623157e+308"},
    };
    // Three rows are too few for a 2C probe, yet the bad factor decides the result and not
    // CSV_READ_ERROR, so the factor is checked before the number of rows.
    const std::string header = std::to_string(sim::Gen2Probe::kSerialNumber) + "\n";
    for (int index = 0; const auto& row : rows) {
        SCOPED_TRACE(row.factor);
        ASSERT_EQ(setParameter(KR_PARAM_NEGATE_GAIN_CORRECTION, row.negated), SUCCESS);
        // Differs from row to row, so that a value left by the row before cannot pass. Steps of
        // 1/64 are exact both in the six decimals of std::to_string and in the register.
        const double before = 0.25 + index++ / 64.0;

        EXPECT_EQ(loadGains(header + "12," + std::to_string(before) + "\n13," + row.factor +
                            "\n14,0.5\n"),
                  PARAMETER_INVALID);

        // The message shows the factor as the file has it, without the sign change of the
        // parameter. 1e400 is too large for a double and shows as inf.
        EXPECT_THAT(log.lastError(), EndsWith("::readGainCalibration: Channel 13 gain factor out "
                                              "of bound: " +
                                              std::string{row.shown}));
        EXPECT_EQ(gain(12), allOrNothing ? 1.0 : row.negated ? -before : before);
        // 0xC000 is -16384 as a signed word, which is -1 in Q2.14 and so a gain of 1, the value
        // after opening. Channel 13 was left alone, and channel 14, listed after it, was not
        // reached.
        EXPECT_EQ(gainWord(13), 0xC000U);
        EXPECT_EQ(gainWord(14), 0xC000U);
    }
}

TEST_P(Gen2Lifecycle, AGainFactorAtTheEndOfTheRegistersRangeIsHeld)
{
    start();
    // 1.99993896484375 is 32767 / 16384. Sent as it is, it is stored as -32767, or 0x8001;
    // negated, as 32767, or 0x7FFF. -1.9999999999999998 comes to just under 32768 and has to be
    // cut to 32767, because rounding up would give 0x8000, which reads as -2.
    const struct
    {
        const char* factor;
        bool negated;
        std::uint32_t word;
        double gain;
    } rows[] = {
        {"1.99993896484375", false, 0x8001, 1.99993896484375},
        {"-1.99993896484375", false, 0x7FFF, -1.99993896484375},
        {"-1.9999999999999998", false, 0x7FFF, -1.99993896484375},
        {"1.99993896484375", true, 0x7FFF, -1.99993896484375},
        {"-1.99993896484375", true, 0x8001, 1.99993896484375},
        {"1.9999999999999998", true, 0x7FFF, -1.99993896484375},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.factor);
        ASSERT_EQ(setParameter(KR_PARAM_NEGATE_GAIN_CORRECTION, row.negated), SUCCESS);

        ASSERT_EQ(loadGains(gainFile("13," + std::string{row.factor})), SUCCESS);

        EXPECT_EQ(gainWord(13), row.word);
        EXPECT_EQ(gain(13), row.gain);
        EXPECT_EQ(gain(12), row.negated ? -0.5 : 0.5);
    }
}

TEST_P(Gen2Lifecycle, AnUnknownProbeTellsItsIdentityButCannotBeConfigured)
{
    board->probe(1).burnProbeIdentity({"KR0000", 77});

    EXPECT_EQ(openProbe(slot, 1, 1), SUCCESS);

    EXPECT_THAT(textOf(getProbeDriverID, slot, 1, 1), EndsWith("probe_unknown"));
    EXPECT_EQ(valueOf<std::uint64_t>(readProbeSN, slot, 1, 1), 77U);
    EXPECT_EQ(init(slot, 1, 1), NOTSUPPORTED);
    EXPECT_EQ(writeProbeConfiguration(slot, 1, 1, false), NOTSUPPORTED);
}

TEST_P(Gen2Lifecycle, AnEmulatedProbeStreamsWithoutTheLink)
{
    struct Emulation
    {
        SlotEmulatorType type;
        PortEmulationMode mode;
        const char* driver;
    };
    const Emulation emulation =
        model.type == kKr2mMs.type
            ? Emulation{SlotEmulatorType::KRM, PortEmulationMode::KRM, "kr2m_probe_unknown"}
        : model.type == k2bMs.type
            ? Emulation{SlotEmulatorType::KRM2b, PortEmulationMode::KRM2b, "kr2m_2b_probe"}
            : Emulation{SlotEmulatorType::KRM2c, PortEmulationMode::KRM2c, "kr2m_2c_probe"};
    ASSERT_EQ(openBS(slot), SUCCESS);
    // Set after the base station is open but before the probes are, so that opening them already
    // finds the emulation.
    basestationAt(slot).setEmulatorType(emulation.type);
    for (const int number : {1, 2})
        portAt(slot, number).setEmulationMode(emulation.mode);
    const auto& frames = port(1).channel().recordFrames();

    start(1);
    start(2);
    record(5ms);

    // No frame went over the link, so identity, configuration and packets came from the emulation.
    EXPECT_THAT(frames, IsEmpty());
    EXPECT_THAT(textOf(getProbeDriverID, slot, 1, 2), EndsWith(emulation.driver));
    EXPECT_THAT(textOf(readFlexPN, slot, 1, 2), EndsWith("FLEX_EM"));
    expectPackets(slot, 1, 0, {.waveform = sim::Recording{0}});
}

using Gen2Open = Gen2Rig;

TEST_F(Gen2Open, Kr2mPutsUpWithSomeLostAcknowledgesButNotWithAll)
{
    attach(kKr2mMs);
    sim::ControlChannel& channel = port(1).channel();
    int toLose = 0;
    channel.onFrame = [&](const sim::Frame& frame) {
        // && skips the decrement for other frames, so `toLose` counts just the writes that put
        // this ASIC into recording mode.
        if (frame == sim::Frame{0xE0, /*OP_MODE*/ 0, {0x40}} && toLose-- > 0)
            channel.dropAcknowledges(1);
    };

    // More than the driver will try, so in effect no write is acknowledged.
    toLose = 1'000'000;
    EXPECT_EQ(openProbe(slot, 1, 1), TIMEOUT);
    log.clear();
    // The driver makes up for seven lost acknowledges by repeating, and the seven together may
    // cause a single warning. The log was cleared so that the failed opening adds none.
    toLose = 7;
    EXPECT_EQ(openProbe(slot, 1, 1), SUCCESS);
    // The hook refers to local variables of this test and has to go before they do.
    channel.onFrame = nullptr;

    EXPECT_THAT(log.warnings(),
                Contains("kr2m_probe::OnOpen: Probe mmap[OP_MODE] failed, retry.").Times(1));
    EXPECT_EQ(asic().peek(/*TEST_CONFIG_1*/ 3), 8);
}

TEST_F(Gen2Open, A2bProbeAndItsPortShareASyncPattern)
{
    constexpr SyncPattern kPattern{3, 0x3F, 0xF0, 3, 0xF0, 3, 0x3F, 0xF0, 0x3F, 0xF0, 3, 0x3F};
    attach(k2bSs);

    ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);

    EXPECT_EQ(port(1).syncPattern(), kPattern);
    EXPECT_EQ(probeAt(slot, 1, 1).getSyncPattern(), kPattern);
    EXPECT_EQ(asic().peek(21), 0x3F);
    EXPECT_NEAR(port(1).supplyVolts(), 4.3, 0.05);
}

TEST_F(Gen2Open, A2cCallbackGetsTheBaseThatItAskedFor)
{
    attach(k2c);
    start(2);
    // The lambda captures nothing, so it can be passed as a plain function pointer, and a static
    // variable may be used in it all the same. The variable outlives the test, hence the reset to
    // 0.
    static std::atomic<int> sources;
    sources = 0;
    const auto note = [](const kr_packet_t& packet, const void*) {
        sources |= 1 << packet.header.sourceID;
    };
    kr_handle_t handle = nullptr;

    // -1 and 4 lie just outside the bases 0 to 3. The read is given null pointers, so the source
    // has to be refused before they are used.
    for (const int source : {-1, 4}) {
        const auto bad = static_cast<streamsource_t>(source);
        EXPECT_EQ(createProbePacketCallback(slot, 1, 2, bad, &handle, note, nullptr),
                  UNKNOWN_STREAMSOURCE);
        EXPECT_EQ(readPackets(slot, 1, 2, bad, nullptr, nullptr, 0, 1, nullptr), PARAMETER_INVALID);
    }
    ASSERT_EQ(createProbePacketCallback(slot, 1, 2, streamsource_t{2}, &handle, note, nullptr),
              SUCCESS);
    record(5ms);

    // Dock 2 comes after the four sources of dock 1, so its base 2 is source 4 + 2 = 6. Comparing
    // the whole mask also rules out packets from other sources.
    EXPECT_EQ(sources, 1 << 6);
    EXPECT_EQ(destroyHandle(&handle), SUCCESS);
}

TEST_F(Gen2Open, A2cReadWithoutSamplesStillGivesEveryRecord)
{
    attach(k2c);
    start();
    record(5ms);
    std::array<PacketInfo, 3> info{};
    int count = 0;

    ASSERT_EQ(readPackets(slot, 1, 1, streamsource_t{3}, info.data(), nullptr, 0, 3, &count),
              SUCCESS);

    EXPECT_EQ(count, 3);
    EXPECT_EQ(info[2].timestamp, 2U);
}

TEST_F(Gen2Open, A2cProbeChecksTheSourceOfARead)
{
    attach(k2c);
    int count = -1;
    // Closed or open, the probe has to give the same error, so the source is checked before the
    // state of the probe.
    for (const bool open : {false, true}) {
        if (open)
            start();
        SCOPED_TRACE(open ? "open" : "closed");
        log.clear();
        EXPECT_EQ(readPackets(slot, 1, 1, streamsource_t{4}, nullptr, nullptr, 0, 3, &count),
                  PARAMETER_INVALID);
        EXPECT_EQ(log.lastError(), "kr2m_2c_probe::ReadPackets: Invalid source: 4");
    }
}

} // namespace
} // namespace Karvelonite::test
