/*
 * Checks the flexes and probes that stand in for hardware when a port is in emulation mode, and
 * what a real port does with the emulator headstage. A bench basestation with a single bench port
 * replaces the platform: its link moves no data, and it records the decoder, reset and calibration
 * calls that the code under test makes. Stream data is handed straight to the station's stream
 * processor, and the samples are read back through the probe.
 */
#include "device/basestation.h"
#include "device/bscport.h"
#include "device/flex.h"
#include "device/headstage.h"
#include "device/probe.h"
#include "tests/support/rig.h"
#include "tests/support/simio.h"
#include "tests/transport/packets.h"
#include "transport/streamprocessor.h"
#include "transport/streamprovider.h"

namespace Karvelonite::test {
namespace {

constexpr std::uint8_t kSource = 7;

/// No register is mapped behind it, so any use of the control channel fails the test.
class BenchPort final : public bscport
{
public:
    explicit BenchPort(basestation& station)
        : bscport(station, std::make_shared<drv_uart_blockram>(std::make_shared<SimIO>(), 0), 0)
    {}

    // Answers directly, because asking the hardware would use the control channel.
    bool isADCMode() const override { return false; }
    void setPSBDecoder(PSBDecoderType type) override { decoder = type; }

    PSBDecoderType decoder = PSBDecoderType::none;

private:
    bool OnOpen() override { return true; }
    bool setDataMode(kr_datamode_t) override { return true; }
};

// Accepts reads and writes without doing anything; a read leaves the caller's buffer as it was.
class IdleLink final : public krIO
{
    class Silence final : public krStreamProvider
    {
        void OnStart(int, std::size_t, std::size_t) override {}
        void OnStop() override {}
    };

    using krIO::Read;
    using krIO::Write;
    void Write(std::uint32_t, ConstBytes, Addressing) override {}
    void Read(std::uint32_t, Bytes, Addressing) override {}
    std::string GetName() const override { return "idle"; }
    void reset() override {}
    std::shared_ptr<krStreamProvider> getStreamProvider() override
    {
        return std::make_shared<Silence>();
    }
};

/// Unlike any real basestation, it carries the stream of the emulator probe.
class BenchStation final : public basestation
{
public:
    BenchStation() : basestation(std::make_shared<IdleLink>(), {}) {}

    int getSupportedPortCount() override { return 1; }
    std::optional<std::uint8_t> getStreamSourceID(int, int, PSBDecoderType, streamsource_t) override
    {
        // The same source for each dock and stream, so a packet of kSource reaches whichever probe
        // is open.
        return kSource;
    }
    // The order of the calls matters to the test: false is the reset held, true its release.
    void setREC_NRESET(int, bool released) override { resetLine.push_back(released); }
    void SetChannelCalibration(const ChannelAddress&, CalibrationType type, double value) override
    {
        corrections.emplace_back(type, value);
    }

    std::vector<bool> resetLine;
    std::vector<std::pair<CalibrationType, double>> corrections;

private:
    std::unique_ptr<bscport> CreatePort(int) override { return std::make_unique<BenchPort>(*this); }
    void ConfigureEmulationType(SlotEmulatorType) override {}
};

class Emulated : public Rig
{
protected:
    /// Building the system object also fills the registries.
    Emulated() { attachBasestation(); }

    flex& emulate(SlotEmulatorType type, PortEmulationMode mode)
    {
        // The type has to be set before the mode, because a port takes only the modes that the
        // emulator type of its station allows.
        benchPort.close();
        station.setEmulatorType(type);
        benchPort.setEmulationMode(mode);
        return benchPort.getHeadStage().getFlex(0);
    }

    // Declared before benchPort, which is initialised from it. The cast there holds because
    // CreatePort makes nothing but BenchPorts.
    BenchStation station;
    BenchPort& benchPort = static_cast<BenchPort&>(station.getPort(0));
};

TEST_F(Emulated, AFlexHasAFixedIdentityAndProbe)
{
    const struct
    {
        SlotEmulatorType type;
        PortEmulationMode mode;
        const char* flex;
        const char* probe;
    } rows[]{
        {SlotEmulatorType::KR2, PortEmulationMode::KR1_0, "KR3_FLEX_EM", "kr1_probe"},
        {SlotEmulatorType::Vintaro, PortEmulationMode::Vintaro, "VINTARO_EM", "vintaro_probe"},
    };
    for (const auto& row : rows) {
        flex& docked = emulate(row.type, row.mode);
        // Drops what setting up the emulation may have logged, so that the warning of Store is the
        // only one left to find.
        log.clear();
        docked.Store({});
        EXPECT_THAT(log.warnings(), ElementsAre(EndsWith("not stored in emulation mode.")));
        // Still the fixed name, although an empty identity has just been offered for storing.
        EXPECT_STREQ(docked.Load().productNumber, row.flex);
        EXPECT_THAT(docked.getProbe().GetName(), EndsWith(row.probe));
    }
}

TEST_F(Emulated, TheEmulatorProbeOnlyStreams)
{
    flex& docked = emulate(SlotEmulatorType::Vintaro, PortEmulationMode::Vintaro);
    probe& emulator = docked.getProbe();
    // The clock is the simulated one, so the 20 ms are the waiting that open() asks for and can be
    // compared exactly.
    EXPECT_EQ(clock.measure([&] { emulator.open(); }), 20ms);
    EXPECT_EQ(benchPort.decoder, PSBDecoderType::Vintaro);
    EXPECT_THAT(station.resetLine, ElementsAre(false, true));
    // One gain correction of 1.0 for each of the 384 channels, so the emulated samples pass
    // unscaled.
    EXPECT_THAT(station.corrections, AllOf(SizeIs(384), Each(Pair(CalibrationType::apGain, 1.0))));

    const sim::Lane lane = laneOf(kSource, 384, 10);
    sim::ByteString bytes = sim::packetOf(lane, 3, 0, 0);
    const std::size_t size = bytes.size();
    // Adds room for one packet header behind the data, while OnData is still told the size without
    // it. A look at the next header then stays inside the buffer.
    bytes.resize(sizeof(kr_packet_t) + size);
    station.streamProcessor()->OnData({bytes.data(), size});
    // Unlike a real probe's, its queue outlasts a restart of the stream.
    station.streamProcessor()->Reset();

    std::vector<std::int16_t> samples(384);
    EXPECT_EQ(emulator.ReadPackets(SOURCE_AP, nullptr, samples.data(), 384, 1), 1);
    // Both packetOf and samplesOf are given packet number 3 of the same lane, so the samples must
    // agree one by one.
    EXPECT_EQ(samples, samplesOf(lane, 3));

    EXPECT_EQ(resultOf([&] { emulator.Initialize(); }), NOTSUPPORTED);
    EXPECT_EQ(resultOf([&] { docked.ReadProbeID(); }), NOTSUPPORTED);
    EXPECT_EQ(resultOf([&] { docked.StoreProbeID({}); }), NOTSUPPORTED);
}

TEST_F(Emulated, ARealPortFindsTheEmulatorHeadstageButRefusesItsDecoder)
{
    // The part number alone selects the driver, so an ordinary headstage burnt with this name is
    // taken for the emulator one. Detection succeeds; the refusal comes when the probe is opened
    // and its decoder is requested.
    plug<sim::Headstage>(1).burnLayout2({"KRNXT_COHS", 1});

    EXPECT_THAT(textOf(getHeadstageDriverID, slot, 1), EndsWith("vintaro_headstage"));
    EXPECT_EQ(openProbe(slot, 1, 1), PARAMETER_INVALID);
    EXPECT_THAT(log.lastError(), EndsWith("PSB Decoder not supported on this platform: Vintaro"));
}

} // namespace
} // namespace Karvelonite::test
