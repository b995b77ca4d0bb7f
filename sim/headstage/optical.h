#pragma once

#include "sim/chips/spibridge.h"
#include "sim/headstage/singledock.h"

#include <optional>

namespace sim {

/// A headstage with a tree of 15 thermo-optic switches for each of two colours. The root is switch
/// 0, and switch n leads to 2n + 1 and 2n + 2.
///
/// Each DAC channel feeds one level of a tree, and the shift register says which of that level's
/// switches gets the current. No two switches need the same currents.
class OpticalHeadstage final : public SingleDockHeadstage
{
public:
    enum Colour
    {
        blue,
        red,
    };

    explicit OpticalHeadstage(const Identity& identity = {"LUMA_HS_01", 4001});

    /// What a switch needs to pass all its light to its first output, and to its second.
    static double offMilliamps(Colour colour, int node)
    {
        return 1 + 0.2 * node + (colour == red ? 0.1 : 0);
    }
    static double onMilliamps(Colour colour, int node) { return offMilliamps(colour, node) + 6; }

    /// Where the light comes out; nothing if a switch on its way scatters it.
    std::optional<int> litSite(Colour colour) const;

    std::uint32_t switchWord() const { return m_selector.outputs(); }
    const CurrentDac& dac(Colour colour) const { return m_dacs[colour]; }

    void removeBridge();

private:
    double heating(Colour colour, int level, int position) const;

    std::array<CurrentDac, 2> m_dacs;
    ShiftRegister32 m_selector;
    SpiBridge m_bridge{{&m_dacs[blue], &m_dacs[red], &m_selector}};
};

} // namespace sim
