#pragma once

#include "sim/core/registers.h"

#include <array>

namespace sim {

/// The trigger matrix of the USB box. An output is the OR of its inputs; muting holds it high,
/// ahead of its inverter, so that switching the mute can make an edge. The two clocks stand still.
class BoxMatrix
{
public:
    // Inputs.
    static constexpr std::uint32_t kSoftwareTriggers = 0x00'0003;
    static constexpr std::uint32_t kComparators = 0x00'3FFC;
    static constexpr std::uint32_t kSmaInput = 0x20'0000;

    // Outputs.
    static constexpr int kSma = 0;
    static constexpr int kAcquisition = 1;
    static constexpr int kWavePlayer = 3;
    static constexpr int kFirstDac = 4;

    explicit BoxMatrix(RegisterMap& registers);

    /// Sets the inputs of `mask` as they are in `levels`.
    void drive(std::uint32_t mask, std::uint32_t levels);
    bool level(int output) const { return m_levels >> output & 1; }
    bool smaIsOutput() const { return m_smaDirection & 1; }

    /// Called for each output that changes, unless it is and was muted.
    std::function<void(int output, bool rising)> onEdge;

private:
    void mapSetting(RegisterMap& registers, std::uint32_t address, std::uint32_t& word,
                    std::uint32_t knownBits);
    void propagate();

    std::uint32_t m_inputInversion = 0;
    std::uint32_t m_outputInversion = 0;
    std::uint32_t m_smaDirection = 0;
    std::uint32_t m_mutes = 0;
    std::array<std::uint32_t, 16> m_sources{};

    std::uint32_t m_inputs = 0;
    std::uint32_t m_levels = 0;
    std::uint32_t m_mutesBefore = 0;
};

} // namespace sim
