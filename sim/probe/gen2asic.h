#pragma once

#include "sim/chips/i2c.h"
#include "sim/stream/signal.h"

#include <array>
#include <compare>
#include <deque>
#include <iosfwd>
#include <optional>
#include <vector>

namespace sim {

/// The ASIC of a second-generation probe: its registers, and the switches that its chains set.
class Gen2Asic final : public RegisterChip
{
public:
    static constexpr int kChannels = 384;

    enum class Generation
    {
        kr2m,
        base, ///< of the 2B and 2C probes
    };

    /// How the electrodes are routed to the channels.
    enum class Shanks
    {
        four,
        one,
        oneStraight,
    };

    enum class Reference
    {
        none,
        external,
        tip,
        internal,
    };

    struct Site
    {
        int shank = 0;
        int electrode = 0;

        friend auto operator<=>(const Site&, const Site&) = default;
    };

    Gen2Asic(Generation generation, Shanks shanks, std::uint32_t seed);

    /// For each channel, the electrodes whose switches are closed.
    std::vector<std::vector<Site>> connections() const;
    /// The closed switches of one shank, in ascending order.
    std::vector<int> connectedElectrodes(int shank) const;
    bool tipConnected(int shank) const;
    bool externalReferenceConnected(int shank) const;
    Reference reference(int channel) const;
    bool standby(int channel) const;

    /// Nothing unless it is in a recording mode and out of reset.
    std::optional<Signal> signal() const;

    /// The standard deviation in the noise test, in counts. The default is that of a good probe.
    double noiseCounts;
    /// Fault: this chain, 1 to 6, is cut, so that nothing comes out of it.
    std::optional<int> brokenChain;
    /// Fault: every upload is reported to have matched.
    bool comparatorStuck = false;
    /// Fault: these read 0 in the test modes.
    std::vector<int> flatChannels;
    /// Fault: the data lines are cut.
    bool mute = false;

    void reset() override;

private:
    /// The bytes as they were shifted in, the oldest first. Undefined after power-up: empty.
    using Chain = std::deque<std::uint8_t>;

    void onWrite(std::uint8_t reg, std::uint8_t value) override;
    std::uint8_t after(std::uint8_t reg) override;

    bool inputsShorted() const;
    std::optional<int> chainAt(std::uint8_t reg) const;
    void shift(int number, std::uint8_t byte);
    bool cell(int number, int index) const;
    bool channelCell(int channel, int offset) const;
    bool pairOfCells(int shank, int one, int other) const;
    int shankCount() const { return m_shanks == Shanks::four ? 4 : 1; }
    int channelOf(Site site) const;

    Generation m_generation;
    Shanks m_shanks;
    std::uint32_t m_seed;
    std::uint8_t m_lastChainRegister; ///< chain 6; chains 5 to 1 and the length registers follow
    std::array<Chain, 6> m_chains;
    std::size_t m_shifted = 0; ///< since the length was written
    std::size_t m_unchanged = 0;
};

std::ostream& operator<<(std::ostream& stream, const Gen2Asic::Site& site);

} // namespace sim
