#pragma once

#include "sim/basestation/boxmatrix.h"
#include "sim/stream/signal.h"

#include <optional>

namespace sim {

/// The twelve analog inputs of the USB box, whose comparators feed the matrix.
class BoxAdc
{
public:
    BoxAdc(RegisterMap& registers, BoxMatrix& matrix);

    void setInput(int channel, double volts);
    /// Nothing while its stream is disabled. A packet holds every channel twice.
    std::optional<Lane> lane() const;

private:
    std::int16_t convert(std::size_t channel) const;
    void compare();

    BoxMatrix& m_matrix;
    std::array<double, 12> m_volts{};
    std::array<std::uint32_t, 12> m_thresholds{};
    std::array<std::array<std::uint32_t, 12>, 4> m_channelWords{};
    std::uint32_t m_control = 0;
    std::uint32_t m_comparators = 0;
};

/// The twelve analog outputs of the USB box, and the wave player behind the first.
class BoxDacs
{
public:
    BoxDacs(RegisterMap& registers, const BoxMatrix& matrix);

    /// At the connector, now. A probe monitor shows 0 V.
    double volts(int channel) const;
    Time samplePeriod() const;
    bool isPlaying() const { return playedSample().has_value(); }

    /// Stops the wave player, and lets it wait for its trigger.
    void armPlayer();
    void onTriggerEdge(bool rising);

private:
    std::uint32_t code(int channel) const;
    std::optional<std::size_t> playedSample() const;

    const BoxMatrix& m_matrix;
    std::array<std::uint32_t, 12> m_fixed{};
    std::array<std::uint32_t, 12> m_low{};
    std::array<std::uint32_t, 12> m_high{};
    std::array<std::uint32_t, 24> m_probeMonitors{};
    std::uint32_t m_configuration = 0;
    std::uint32_t m_modes = 0;
    std::uint32_t m_enables = 0;
    std::uint32_t m_delay = 0;

    std::vector<std::uint8_t> m_wave;
    std::uint32_t m_playerControl = 0;
    std::uint32_t m_waveBase = 0;
    std::uint32_t m_sampleCount = 0;
    std::uint32_t m_decimation = 0;
    bool m_playerArmed = false;
    std::optional<Time> m_playingSince;
};

} // namespace sim
