#pragma once

#include "sim/core/timeline.h"
#include "sim/link/port.h"
#include "sim/link/probe.h"
#include "sim/probe/gen1asic.h"

namespace sim {

/// A first-generation probe: the ASIC, with one of the shanks.
class Gen1Probe final : public Probe
{
public:
    static constexpr std::uint8_t kAsicAddress = 0xE0;
    static constexpr std::uint64_t kSerialNumber = 18'005'116'811;

    enum class Type
    {
        kr1,
        nhp1,
        nhp1Custom,
        nhp2Medium, ///< 2496 electrodes
        nhp2Long,   ///< 4416
        uhd1,
        uhd2,
        uhd3,
    };

    explicit Gen1Probe(Type type = Type::kr1);

    /// Plugs in the headstage that suits `type`, with such a probe docked. The probe's serial
    /// number, which an nhp1 probe takes from its headstage, is kSerialNumber.
    static Gen1Probe& plugInto(Port& port, Type type = Type::kr1);

    /// Source 0 is the AP band and source 1 the LFP band.
    std::vector<Feed> feeds() const override;
    std::uint32_t psbWord() override;

    Gen1Asic asic;

    // In counts. The defaults are those of a good probe at the gains that its self-tests use.
    /// What each band picks up in the noise test. A tone has the same deviation in every channel.
    std::variant<Noise, Sine> apNoise = Noise{7.5};
    std::variant<Noise, Sine> lfpNoise = Noise{13.5};
    Sine oscillator{.hertz = 1225, .peakToPeak = 300};
    std::vector<int> flatChannels;
    /// Fault: these electrodes of a shank with banks do not pick up the oscillator.
    std::vector<int> deadElectrodes;
    /// Fault: the data lines are cut.
    bool mute = false;
    /// Zero: the heart stands still.
    Time heartbeatPeriod = 1s;

private:
    Feed band(int source, int packetsPerSecond, const std::variant<Noise, Sine>& noise) const;
    /// Noise and oscillator are known for one setting each; with any other the channels read 0.
    bool measuresAtGain(int code) const;

    Type m_type;
};

} // namespace sim
