#pragma once

#include "KarvelonAPI.h"
#include "basestation/usb/registers.h"

#include <array>

namespace Karvelonite {

/// What drives a DAC, as its register has it.
enum class DACMode : std::uint32_t
{
    fixed,
    digital,
    probeMonitor,
    wavePlayer,
};

struct DACConfiguration
{
    DACMode mode = DACMode::fixed;
    double voltage = 0;
    double low = 0;
    double high = 5;

    // What a probe monitor shows. Port and dock count from 0; a negative port is none.
    int port = 0;
    int dock = 0;
    streamsource_t source = SOURCE_AP;
    int channel = 0;
};

/// The twelve analog outputs of the USB box. They are converted in turn, so the more of them are
/// enabled, the lower the highest sample rate.
class DACBank
{
public:
    explicit DACBank(regIO& io) : m_io(io) {}

    /// Refuses a channel that does not exist, in the name of `origin`.
    static std::uint32_t checkChannel(int channel, const Origin& origin);

    /// Disables all outputs, and sets the default sample rate.
    void resetLogic();

    DACConfiguration GetDACConfiguration(int channel) const;
    void SetDACConfiguration(int channel, const DACConfiguration& configuration);
    void DAC_enableOutput(std::uint32_t channel, bool enable);
    /// Hands the first DAC to the wave player, resting at 0 V.
    void connectWavePlayer();

    void setSampleRate(double hertz);
    /// The rate that the hardware could make of the one asked for.
    double sampleRate() const { return m_hertz; }

private:
    static constexpr double kDefaultHertz = 30'000;

    void writeLevel(std::uint32_t levels, std::uint32_t channel, double volts);
    void writeMode(std::uint32_t channel, DACMode mode);
    void DAC_AdjustSamplingRate(double requestedHertz, int activeChannels);

    regIO& m_io;
    std::array<DACConfiguration, kDacChannels> m_configurations;
    int m_activeChannels = 1;
    double m_requestedHertz = kDefaultHertz;
    double m_hertz = 0;
};

} // namespace Karvelonite
