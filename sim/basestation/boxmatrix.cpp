/*
 * Works out sixteen trigger outputs from a word of input levels and the host's settings. Both
 * drive() and every register write end in propagate(), which computes all outputs afresh and
 * reports the changed ones through onEdge. That function must be set before the first change of an
 * output, as calling an empty one throws.
 */
#include "sim/basestation/boxmatrix.h"

#include "sim/core/violation.h"

#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t kAllInputs = 0x3C'3FFF;

} // namespace

BoxMatrix::BoxMatrix(RegisterMap& registers)
{
    mapSetting(registers, 0x4003'0000, m_inputInversion, kAllInputs);
    mapSetting(registers, 0x4003'0004, m_outputInversion, 0xFFFF);
    mapSetting(registers, 0x4003'0008, m_smaDirection, 0x1);
    mapSetting(registers, 0x4003'000C, m_mutes, 0xA);
    for (std::uint32_t output = 0; output < m_sources.size(); ++output)
        mapSetting(registers, 0x4003'0010 + 4 * output, m_sources[output], kAllInputs);
}

void BoxMatrix::mapSetting(RegisterMap& registers, std::uint32_t address, std::uint32_t& word,
                           std::uint32_t knownBits)
{
    // The word is stored before the outputs are worked out, so edges caused by a setting come out
    // during the write itself.
    const auto write = [this, address, &word, knownBits](std::uint32_t value) {
        if (value & ~knownBits)
            violation("switch matrix: unknown bits in ", hex(value), " at ", hex(address));
        word = value;
        propagate();
    };
    registers.map(address, [&word] { return word; }, write);
}

void BoxMatrix::drive(std::uint32_t mask, std::uint32_t levels)
{
    m_inputs = (m_inputs & ~mask) | (levels & mask);
    propagate();
}

void BoxMatrix::propagate()
{
    // The software triggers are active low.
    const std::uint32_t pins =
        (smaIsOutput() ? m_inputs & ~kSmaInput : m_inputs) ^ kSoftwareTriggers;
    std::uint32_t levels = m_mutes;
    for (std::size_t output = 0; output < m_sources.size(); ++output)
        if ((pins ^ m_inputInversion) & m_sources[output])
            levels |= 1U << output;
    levels ^= m_outputInversion;

    // Silent means muted in the last pass and in this one. Muting a low output 3 therefore reports
    // a rising edge, while a change of its inverter under a standing mute moves the level
    // unreported.
    const std::uint32_t silent = std::exchange(m_mutesBefore, m_mutes) & m_mutes;
    // All levels are stored before the first report, so a handler sees the new state of every
    // output.
    const std::uint32_t changed = (std::exchange(m_levels, levels) ^ levels) & ~silent;
    for (int output = 0; output < std::ssize(m_sources); ++output)
        if (changed >> output & 1)
            onEdge(output, level(output));
}

} // namespace sim
