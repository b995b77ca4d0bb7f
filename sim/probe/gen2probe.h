#pragma once

#include "sim/chips/eeprom.h"
#include "sim/link/probe.h"
#include "sim/probe/gen2asic.h"

#include <deque>

namespace sim {

/// A second-generation probe on its flex.
class Gen2Probe final : public Probe
{
public:
    static constexpr std::uint64_t kSerialNumber = 23'107'804'321;

    enum class Type
    {
        kr2mFourShanks,
        kr2mOneShank,
        kr2m2bFourShanks,
        kr2m2bOneShank,
        kr2m2c,
    };

    /// Probes with different serial numbers record different samples, as do the ASICs of one.
    explicit Gen2Probe(Type type, std::uint64_t serialNumber = kSerialNumber);

    /// The decoder that a port needs for this probe, which also tells the headstage that it fits.
    Decoder decoder() const { return m_decoder; }
    int asicCount() const { return static_cast<int>(m_asics.size()); }
    Gen2Asic& asic(int index = 0) { return m_asics.at(index); }

    /// It starts out with the identities of the probe and of a flex, version 2.3.
    Eeprom& flexEeprom() { return m_flexEeprom; }
    void burnProbeIdentity(const Identity& identity);

    /// A source for each ASIC.
    std::vector<Feed> feeds() const override;

private:
    void burnFlexIdentity(const Identity& identity);

    Decoder m_decoder;
    Eeprom m_flexEeprom;
    std::deque<Gen2Asic> m_asics;
};

} // namespace sim
