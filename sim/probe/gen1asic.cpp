/*
 * Imitates a chip that is set up through control registers and through long bit chains written
 * byte by byte. onWrite() stores control values, while chain bytes go to shift(), which gathers
 * them in m_arriving; the last byte moves them to m_held and decodes them into the shank's
 * switches or into channels and ADCs. The length registers must be written before a chain's first
 * byte. mode() is worked out anew from the control registers at each call.
 */
#include "sim/probe/gen1asic.h"

#include "sim/core/violation.h"

#include <ostream>

namespace sim {
namespace {

constexpr std::uint8_t kOpMode = 0x00;
constexpr std::uint8_t kRecMode = 0x01;
constexpr std::uint8_t kCalMode = 0x02;
constexpr std::uint8_t kTestConfig = 0x03;
constexpr std::uint8_t kStatus = 0x08;
constexpr std::uint8_t kLastControlRegister = 0x09;
constexpr std::uint8_t kChain3 = 0x0C;
constexpr std::uint8_t kChain1 = 0x0E;
constexpr std::uint8_t kLengthHigh = 0x0F;
constexpr std::uint8_t kLengthLow = 0x10;

constexpr std::uint8_t kPowerDown = 0x80;
constexpr std::uint8_t kRecord = 0x40;
constexpr std::uint8_t kCalibrate = 0x20;
constexpr std::uint8_t kDigitalTest = 0x10;
constexpr std::uint8_t kTest = 0x08;
constexpr std::uint8_t kOutOfReset = 0xD0;
constexpr std::uint8_t kOscillatorOnPixels = 0x90;
constexpr std::uint8_t kChannelInput = 0x40;
constexpr std::uint8_t kShortInputs = 0x01;
constexpr std::uint8_t kShiftedOutAsIn = 0x80;

// 192 channels with 3 reference cells and 8 others each, then 16 ADCs with 21 cells each: 576 +
// 1536 + 336, or 306 bytes.
constexpr std::size_t kBaseChainBits = 2448;

/// Hands out a chain's cells in the order in which they were filled.
class Cells
{
public:
    // Keeps an iterator into `bits`, which must outlive it. The caller must take no more cells
    // than the chain has.
    explicit Cells(const std::vector<bool>& bits) : m_next(bits.begin()) {}

    bool flag() { return *m_next++; }

    int number(int width)
    {
        // The lowest bit comes first: cells 1, 1, 0 give 3.
        int value = 0;
        for (int i = 0; i < width; ++i)
            value |= int{flag()} << i;
        return value;
    }

private:
    std::vector<bool>::const_iterator m_next;
};

Gen1Asic::Reference referenceOf(int switches)
{
    using enum Gen1Asic::Reference;
    // Clearing the lowest set bit leaves something only if two or more are set: 6 & 5 is 4, but 4
    // & 3 is 0.
    if (switches & (switches - 1))
        violation("first-generation ASIC: a channel shorts its references together");
    return switches == 1 ? external : switches == 2 ? tip : switches == 4 ? internal : none;
}

bool bothSides(bool one, bool other)
{
    if (one != other)
        violation("first-generation ASIC: a reference is connected on one side of the shank only");
    return one && other;
}

} // namespace

Gen1Asic::Gen1Asic(int shankSwitches) : RegisterChip("first-generation ASIC")
{
    m_shank.switches.resize(shankSwitches);
    for (std::uint8_t reg = kOpMode; reg <= kLastControlRegister; ++reg)
        define(reg, 0, reg == kStatus ? Access::readOnly : Access::readWrite);
    for (std::uint8_t reg = kChain3; reg <= kChain1; ++reg)
        if (reg != kChain1 || shankSwitches > 0)
            define(reg, 0, Access::writeOnly);
    define(kLengthHigh);
    define(kLengthLow);
}

// The switches open but keep their number, which shift() needs for the length of chain 1. With
// nothing held, the next upload of a chain cannot match. The public records and fault settings
// outlast a reset.
void Gen1Asic::reset()
{
    RegisterChip::reset();
    m_arriving.clear();
    m_held = {};
    m_channels.fill({});
    m_adcs.fill({});
    m_shank = {Bits(m_shank.switches.size()), false, false, {}};
}

bool Gen1Asic::acknowledges() const
{
    if (m_messagesToMiss == 0)
        return true;
    // Each call uses up one miss, hence the mutable counter in a const method.
    --m_messagesToMiss;
    return false;
}

Gen1Asic::Mode Gen1Asic::mode() const
{
    const auto has = [&](std::uint8_t reg, std::uint8_t bits) {
        // All of `bits` must be set, not just one: REC_MODE 0xC0 does not satisfy 0xD0, and the
        // ASIC stays stopped.
        return (peek(reg) & bits) == bits;
    };
    if (has(kOpMode, kPowerDown) || !has(kOpMode, kRecord) || !has(kRecMode, kOutOfReset))
        return Mode::stopped;
    if (has(kOpMode, kDigitalTest))
        return Mode::digitalTest;
    if (!has(kOpMode, kCalibrate))
        return Mode::recording;
    if (has(kOpMode, kTest) && has(kCalMode, kChannelInput) && has(kTestConfig, kShortInputs))
        return Mode::noiseTest;
    return has(kCalMode, kOscillatorOnPixels) ? Mode::oscillator : Mode::idleCalibration;
}

void Gen1Asic::onWrite(std::uint8_t reg, std::uint8_t value)
{
    if (reg >= kChain3 && reg <= kChain1) {
        // Chain numbers run against the addresses: 0x0E is chain 1 and 0x0C is chain 3.
        shift(1 + kChain1 - reg, value);
        return;
    }
    poke(reg, value);
    // Above the control registers only the length registers remain; writing one drops a
    // half-filled chain.
    if (reg <= kLastControlRegister)
        controlWrites.emplace_back(reg, value);
    else
        m_arriving.clear();
    if (reg == kRecMode)
        m_messagesToMiss = std::exchange(messagesMissedLeavingReset, 0);
}

void Gen1Asic::shift(int chain, std::uint8_t byte)
{
    // 960 switches and 8 further cells make 968 bits, so 121 bytes must be announced.
    const std::size_t length = chain == 1 ? m_shank.switches.size() + 8 : kBaseChainBits;
    const std::size_t announced = peek(kLengthHigh) * 256 + peek(kLengthLow);
    if (m_arriving.empty() && announced * 8 != length)
        violation("first-generation ASIC: ", announced, " bytes announced for chain ", chain);

    poke(kStatus, 0);
    for (int bit = 7; bit >= 0; --bit)
        m_arriving.push_back(byte >> bit & 1);
    if (m_arriving.size() < length)
        return;

    Bits& held = m_held[chain - 1];
    // Compared before the new bits replace the old: a chain must be sent twice, unchanged, for the
    // second upload to be confirmed.
    if (held == m_arriving && chain != brokenChain)
        poke(kStatus, kShiftedOutAsIn);
    held = std::exchange(m_arriving, {});
    uploads.push_back(chain);
    if (chain == 1)
        latchShank(held);
    else
        latchBase(chain - 2, held);
}

void Gen1Asic::latchShank(const Bits& bits)
{
    const int count = static_cast<int>(m_shank.switches.size());
    Cells cells{bits};
    if (cells.number(2) != 0)
        violation("first-generation ASIC: the shank chain's first two cells must be clear");

    // The two sides of a reference lie apart in the chain. The first is read into a variable,
    // since the order in which a call's arguments are evaluated is not fixed.
    const bool external = cells.flag();
    // Odd switches come from the top down, even ones from the bottom up: with 960, first 959 to 1,
    // then 0 to 958.
    for (int odd = count - 1; odd > 0; odd -= 2)
        m_shank.switches[odd] = cells.flag();
    const bool tip = cells.flag();
    m_shank.tipReference = bothSides(tip, cells.flag());
    for (int even = 0; even < count; even += 2)
        m_shank.switches[even] = cells.flag();
    m_shank.externalReference = bothSides(external, cells.flag());
    m_shank.columns = {cells.flag(), cells.flag()};
}

void Gen1Asic::latchBase(int parity, const Bits& bits)
{
    Cells cells{bits};
    // References come from the highest channel down, 382 or 383 first; the other channel settings
    // come from the lowest up.
    for (int index = kChannels - 2 + parity; index >= 0; index -= 2)
        m_channels[index].reference = referenceOf(cells.number(3));

    for (int index = parity; index < kChannels; index += 2) {
        Channel& channel = m_channels[index];
        channel.apGain = cells.number(3);
        channel.lfpGain = cells.number(3);
        channel.standby = cells.flag();
        channel.apFilter = cells.flag();
    }

    for (int first = 28 + parity; first >= 0; first -= 4) {
        // For parity 0 the pairs are 28 and 30 first, 0 and 2 last. The comparator values of both
        // ADCs precede the rest, hence two inner loops.
        const std::array neighbours{&m_adcs[first], &m_adcs[first + 2]};
        for (Adc* const adc : neighbours) {
            adc->compP = cells.number(5);
            adc->compN = cells.number(5);
        }
        for (Adc* const adc : neighbours) {
            adc->slope = cells.number(3);
            adc->fine = cells.number(2);
            adc->coarse = cells.number(2);
            adc->cfix = cells.number(4);
        }
    }
}

std::vector<int> Gen1Asic::electrodesOf(int channel) const
{
    std::vector<int> electrodes;
    // Electrodes a bank apart share a channel: 5, 389 and 773 all belong to channel 5.
    for (int electrode = 0; electrode < std::ssize(m_shank.switches); ++electrode)
        if (m_shank.switches[electrode] && electrode % kChannels == channel)
            electrodes.push_back(electrode);
    return electrodes;
}

std::vector<int> Gen1Asic::banksOfGroup(int group) const
{
    // The wiring repeats after two banks.
    // clang-format off
    static constexpr std::array<int, 48> kGroupOfSwitch{
        0, 3, 2, 1,  4, 7, 6, 5,  8, 11, 10, 9,  12, 15, 14, 13,  16, 19, 18, 17,  20, 23, 22, 21,
        2, 1, 0, 3,  6, 5, 4, 7,  10, 9, 8, 11,  14, 13, 12, 15,  18, 17, 16, 19,  22, 21, 20, 23,
    };
    // clang-format on
    std::vector<int> banks;
    // Switch 50 uses table entry 2, which is group 2, and lies in bank 2.
    for (int number = 0; number < std::ssize(m_shank.switches); ++number)
        if (m_shank.switches[number] && kGroupOfSwitch[number % kGroupOfSwitch.size()] == group)
            banks.push_back(number / 24);
    return banks;
}

std::ostream& operator<<(std::ostream& stream, const Gen1Asic::Channel& channel)
{
    return stream << "{reference " << static_cast<int>(channel.reference) << ", gains "
                  << channel.apGain << " and " << channel.lfpGain << ", standby " << channel.standby
                  << ", filter " << channel.apFilter << "}";
}

} // namespace sim
