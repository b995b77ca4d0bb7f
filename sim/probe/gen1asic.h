#pragma once

#include "sim/chips/i2c.h"

#include <iosfwd>
#include <utility>
#include <vector>

namespace sim {

/// The first-generation recording ASIC. A chain takes effect when its last byte has arrived.
class Gen1Asic final : public RegisterChip
{
public:
    static constexpr int kChannels = 384;

    enum class Mode
    {
        stopped,
        recording,
        digitalTest,
        noiseTest,  ///< the channels' inputs are shorted
        oscillator, ///< the test oscillator drives the electrodes
        idleCalibration,
    };

    enum class Reference
    {
        none,
        external,
        tip,
        internal,
    };

    struct Channel
    {
        Reference reference = Reference::none;
        int apGain = 0;
        int lfpGain = 0;
        bool standby = false;
        bool apFilter = false;
        friend bool operator==(const Channel&, const Channel&) = default;
    };

    struct Adc
    {
        int compP = 0;
        int compN = 0;
        int slope = 0;
        int coarse = 0;
        int fine = 0;
        int cfix = 0;
        friend bool operator==(const Adc&, const Adc&) = default;
    };

    struct Shank
    {
        std::vector<bool> switches;
        bool externalReference = false;
        bool tipReference = false;
        std::pair<bool, bool> columns;
    };

    /// Without switches there is no shank, and chain 1 must not be written.
    explicit Gen1Asic(int shankSwitches);

    Mode mode() const;
    const Channel& channel(int index) const { return m_channels.at(index); }
    const Adc& adc(int index) const { return m_adcs.at(index); }
    const Shank& shank() const { return m_shank; }
    /// On a shank with banks of 384 electrodes.
    std::vector<int> electrodesOf(int channel) const;
    /// On a shank that switches 24 groups of channels.
    std::vector<int> banksOfGroup(int group) const;

    /// The writes to registers 0 to 9, as register and value. A test may clear these records.
    std::vector<std::pair<int, int>> controlWrites;
    /// The number of a chain for each time that it was filled.
    std::vector<int> uploads;

    /// Fault: nothing comes out of the chain with this number.
    int brokenChain = 0;
    /// Fault: so many messages go unacknowledged after the next write to REC_MODE.
    int messagesMissedLeavingReset = 0;

    bool acknowledges() const override;
    void reset() override;

private:
    using Bits = std::vector<bool>;

    void onWrite(std::uint8_t reg, std::uint8_t value) override;
    void shift(int chain, std::uint8_t byte);
    void latchShank(const Bits& bits);
    void latchBase(int parity, const Bits& bits);

    Bits m_arriving;
    std::array<Bits, 3> m_held;
    std::array<Channel, kChannels> m_channels;
    std::array<Adc, 32> m_adcs;
    Shank m_shank;
    mutable int m_messagesToMiss = 0;
};

std::ostream& operator<<(std::ostream& stream, const Gen1Asic::Channel& channel);

} // namespace sim
