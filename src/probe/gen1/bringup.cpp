/*
 * Takes a probe from opening to its default configuration. bringUp() prepares the port, the queues
 * and the images, and then start() gets the ASIC running and binds to its streams. Initialize() is
 * a separate step that puts default settings into the images and commits them. An emulated probe
 * skips the register writes, but still gets its queues, its reset pulse and its streams.
 */
#include "core/wait.h"
#include "device/bscport.h"
#include "device/flex.h"
#include "device/headstage.h"
#include "probe/gen1/gen1probe.h"

namespace Karvelonite {

using namespace gen1;

namespace {

constexpr int kModeWriteAttempts = 10;
constexpr auto kResetPulse = 20ms;
constexpr auto kResetSettling = 60ms;

constexpr GainCodes kDefaultGains{.ap = 4, .lfp = 0};

} // namespace

void gen1probe::bringUp()
{
    GetPort().setPSBDecoder(m_model.portDecoder);
    createQueues();
    clearConfiguration();
    // Every channel starts at a factor of 1 in both bands, whatever was in force before.
    for (int channel = 0; channel < m_model.channelCount; ++channel) {
        sendCorrection(channel, CalibrationType::apGain, 1.0);
        sendCorrection(channel, CalibrationType::lfpGain, 1.0);
    }
    start();
}

void gen1probe::clearConfiguration()
{
    m_shank.clear();
    m_base.clear();
    // A model that keeps its gain file holds on to the factors read earlier. For the others the
    // table returns to ones, in step with what bringUp() sends next.
    if (!m_model.keepsGainFileAtOpen)
        std::ranges::fill(m_gainCorrections, GainCorrectionEntry{});
}

void gen1probe::start()
{
    if (!IsEmulated()) {
        if (m_model.stepsSupply)
            GetPort().SetStartupVoltage(GetHeadstage());
        detectProbe("no probe", "probe");
        // The channels leave reset one write ahead of the digital part, and the operating mode
        // follows once both are released.
        writeModeRegister(REC_MODE, kChannelsRun, "[REC_MODE] set (PSB_F|CH_NRESET)");
        writeModeRegister(REC_MODE, kRecordingRuns, "[REC_MODE] set (PSB_F|DIG_NRESET|CH_NRESET)");
        writeModeRegister(OP_MODE, OPMODE_REC, "[OP_MODE] set (OPMODE_REC)");
        if (m_model.stepsSupply)
            GetPort().SetStreamingVoltage(GetHeadstage());
    }
    origin("OnOpen").trace("Toggle REC_NRESET");
    pulseResetLine(kResetPulse, kResetSettling);
    bindBothBands();
}

void gen1probe::detectProbe(std::string_view absent, std::string_view present) const
{
    // Docks count from 0 in the code and from 1 in the log.
    const std::string where = " detected on I2C bus (port " + std::to_string(GetPort().number()) +
                              ", dock " + std::to_string(getFlex().dock() + 1) + ").";
    if (!device().detect())
        origin("OnOpen").fail(NO_PROBE, absent, where);
    origin("OnOpen").trace(present, where);
}

/// While the ASIC leaves reset, a write may go unacknowledged.
void gen1probe::writeModeRegister(std::uint8_t reg, std::uint8_t value,
                                  std::string_view announcement)
{
    const Origin log = origin("OnOpen");
    log.trace("Probe mmap", announcement);
    // The loop ends at the first write that tolerate() reports as done. Up to nine failures each
    // log a warning and lead to another try; the tenth fails with TIMEOUT.
    for (int attempt = 1; !tolerate([&] { device().write(reg, value); }); ++attempt) {
        if (attempt == kModeWriteAttempts)
            log.fail(TIMEOUT, "Probe mmap", announcement, " failed ", attempt, " times.");
        log.warning("Probe mmap[OP_MODE] failed, retry.");
    }
}

void gen1probe::bindBothBands()
{
    bindSource(SOURCE_AP);
    bindSource(SOURCE_LFP);
}

void gen1probe::Initialize()
{
    if (IsEmulated())
        return;
    clearTestRegisters();
    device().write(kAuxiliaryRegister, 0);
    setDefaultChannelSettings();
    device().write(OP_MODE, OPMODE_REC);
    releaseResets();
    if (m_model.initializesADCs)
        setDefaultADCCalibration();
    // Until here the channel and ADC settings have only changed the images; the commit carries
    // them to the ASIC.
    CommitConfiguration(true);
    GetHeadstage().switchLED(false);
}

void gen1probe::clearTestRegisters()
{
    // The counter is one byte wide, so kLastTestRegister has to stay below 255, or the loop would
    // never end.
    for (std::uint8_t reg = CAL_MOD; reg <= kLastTestRegister; ++reg)
        device().write(reg, 0);
}

void gen1probe::setDefaultChannelSettings()
{
    for (int channel = 0; channel < m_model.channelCount; ++channel) {
        // Only with bank wiring does a channel have an electrode of its own to choose: fixed
        // wiring has no shank chain, and groups switch many channels together.
        if (m_model.wiring == ShankWiring::banks && channel != ShankChain::kReferenceChannel)
            BindElectrode(channel, {.shank = 0, .banks = BANK_A});
        // REF_NONE clears all three reference bits. The base configuration stores banks only with
        // REF_INT, so BANK_A has no effect on it here.
        SetReference(channel, {.type = REF_NONE, .shank = 0}, BANK_A);
        SetGain(channel, kDefaultGains.ap, kDefaultGains.lfp);
        SetStdb(channel, false);
        SetAPCornerFrequency(channel, false);
    }
}

void gen1probe::releaseResets()
{
    const std::uint8_t mode = device().read(REC_MODE);
    // If none of these bits is set yet, they are raised ahead of the rest; otherwise the final
    // write is enough.
    if (!(mode & kFirstRelease)) {
        // The first write may lose its acknowledge; the second makes sure.
        tolerate([&] { device().write(REC_MODE, mode | kFirstRelease); });
        device().write(REC_MODE, mode | kFirstRelease);
    }
    // Combining with the value read keeps the register's other bits as they were.
    device().write(REC_MODE, mode | kRecordingRuns);
}

} // namespace Karvelonite
