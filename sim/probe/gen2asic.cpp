/*
 * Keeps six bit chains as raw bytes and decodes them only when asked. onWrite() sends chain bytes
 * to shift(), which treats a chain as a shift register and compares what falls out with what goes
 * in; a write to a length register restarts that comparison. Chains 1 to 4 hold the shanks'
 * switches, 5 and 6 the settings of even and odd channels. connections() combines the switches
 * with the wiring in channelOf(), and signal() derives the output from the mode registers.
 */
#include "sim/probe/gen2asic.h"

#include "sim/core/violation.h"

#include <ostream>

namespace sim {
namespace {

constexpr std::uint8_t kOpMode = 0;
constexpr std::uint8_t kRecMode = 1;
constexpr std::uint8_t kCalMode = 2;
constexpr std::uint8_t kTestConfig1 = 3;
constexpr std::uint8_t kTestConfig3 = 5;
constexpr std::uint8_t kStatus = 9;

// Counted from the register of chain 6.
constexpr int kLengthHigh = 6;
constexpr int kLengthLow = 7;

constexpr std::uint8_t kPowerDown = 0x80;
constexpr std::uint8_t kRecord = 0x40;
constexpr std::uint8_t kDigitalTest = 0x10;
constexpr std::uint8_t kNoiseTest = 0x08;
constexpr std::uint8_t kOutOfReset = 0xC0;
constexpr std::uint8_t kChainMatched = 0x80;

constexpr int kEvenChannelChain = 5;
constexpr std::size_t kChannelChainBytes = 96;
constexpr std::size_t kShankChainBytes = 161;
constexpr int kElectrodes = 1280;

/// The block of 48 channels that each block of a bank is routed to.
constexpr int kChannelBlock[4][8]{{0, 2, 4, 6, 5, 7, 1, 3},
                                  {1, 3, 5, 7, 4, 6, 0, 2},
                                  {4, 6, 0, 2, 1, 3, 5, 7},
                                  {5, 7, 1, 3, 0, 2, 4, 6}};

/// On a single shank: by how many pairs of channels the routing moves on from one row to the next.
constexpr int kPairsPerRow[4]{1, 7, 5, 3};

} // namespace

Gen2Asic::Gen2Asic(Generation generation, Shanks shanks, std::uint32_t seed)
    : RegisterChip("second-generation ASIC"),
      noiseCounts(generation == Generation::kr2m ? 8.0 : 2.6),
      m_generation(generation),
      m_shanks(shanks),
      m_seed(seed),
      m_lastChainRegister(generation == Generation::kr2m ? 0x0C : 0x16)
{
    const bool isKr2m = generation == Generation::kr2m;
    for (std::uint8_t reg = 0; reg < (isKr2m ? kStatus : m_lastChainRegister); ++reg)
        if (isKr2m || reg != kTestConfig1)
            define(reg);
    // kr2m starts with both reset bits set, while base needs them written before signal() yields
    // anything.
    define(kRecMode, isKr2m ? kOutOfReset : 0);
    define(kStatus, 0, Access::readOnly);
    for (int offset = 0; offset <= kLengthLow; ++offset)
        define(static_cast<std::uint8_t>(m_lastChainRegister + offset), 0,
               offset < kLengthHigh ? Access::writeOnly : Access::readWrite);
}

void Gen2Asic::reset()
{
    RegisterChip::reset();
    m_chains = {};
    m_shifted = m_unchanged = 0;
}

std::optional<int> Gen2Asic::chainAt(std::uint8_t reg) const
{
    // Chain 6 has the lowest register: on kr2m, 0x0C gives 6 and 0x11 gives 1, while 0x12, a
    // length register, gives 0 and so no chain.
    const int number = 6 - (reg - m_lastChainRegister);
    return number >= 1 && number <= 6 ? std::optional{number} : std::nullopt;
}

std::uint8_t Gen2Asic::after(std::uint8_t reg)
{
    // On base a chain register is followed by itself, so that a run of bytes goes into one chain.
    const bool staysOnChain = m_generation == Generation::base && chainAt(reg);
    return staysOnChain ? reg : RegisterChip::after(reg);
}

void Gen2Asic::onWrite(std::uint8_t reg, std::uint8_t value)
{
    if (const auto number = chainAt(reg))
        return shift(*number, value);
    // Needed before each upload: without it m_shifted runs past the length and no match is found.
    if (reg >= m_lastChainRegister + kLengthHigh)
        m_shifted = m_unchanged = 0;
    poke(reg, value);
}

void Gen2Asic::shift(int number, std::uint8_t byte)
{
    const std::size_t length = number < kEvenChannelChain ? kShankChainBytes : kChannelChainBytes;
    const auto lengthRegister = [this](int offset) {
        return std::size_t{peek(static_cast<std::uint8_t>(m_lastChainRegister + offset))};
    };
    if (lengthRegister(kLengthHigh) * 256 + lengthRegister(kLengthLow) != length)
        violation("chain ", number, " is shifted with the wrong length");
    if (number < kEvenChannelChain && number > shankCount())
        violation("chain ", number, " belongs to a shank that this probe does not have");

    Chain& chain = m_chains[number - 1];
    // Only a full chain pushes a byte out. The first upload after a reset therefore compares
    // nothing, and an identical second one finds all its bytes unchanged.
    if (chain.size() == length) {
        m_unchanged += chain.front() == byte && number != brokenChain;
        chain.pop_front();
    }
    chain.push_back(byte);
    ++m_shifted;
    const bool matched = m_shifted == length && m_unchanged == length;
    poke(kStatus, matched || comparatorStuck ? kChainMatched : 0);
}

/// Cell 0 holds the first bit that was shifted in, which is the highest of the first byte.
bool Gen2Asic::cell(int number, int index) const
{
    const Chain& chain = m_chains.at(number - 1);
    const std::size_t byte = index / 8;
    // Index 10 is bit 5 of byte 1: shifted left by 2 it meets 0x80. Cells not yet filled read as
    // 0.
    return byte < chain.size() && (chain[byte] << index % 8 & 0x80);
}

bool Gen2Asic::channelCell(int channel, int offset) const
{
    // Channels lie in reverse: channel 0 has cells 764 to 767 of chain 5, channel 383 cells 0 to 3
    // of chain 6.
    return cell(kEvenChannelChain + channel % 2, 764 - channel / 2 * 4 + offset);
}

bool Gen2Asic::standby(int channel) const
{
    return channelCell(channel, 0);
}

Gen2Asic::Reference Gen2Asic::reference(int channel) const
{
    Reference found = Reference::none;
    for (const Reference input : {Reference::external, Reference::tip, Reference::internal}) {
        // Offset 0 is standby, and an input's own value serves as its offset. The loop goes on
        // after a hit to notice a short.
        if (!channelCell(channel, static_cast<int>(input)))
            continue;
        if (found != Reference::none)
            violation("channel ", channel, " shorts two references");
        found = input;
    }
    return found;
}

bool Gen2Asic::pairOfCells(int shank, int one, int other) const
{
    if (cell(shank + 1, one) != cell(shank + 1, other))
        violation("shank ", shank, ": only one of the switches ", one, " and ", other,
                  " is closed");
    return cell(shank + 1, one);
}

bool Gen2Asic::tipConnected(int shank) const
{
    return pairOfCells(shank, 643, 644);
}

bool Gen2Asic::externalReferenceConnected(int shank) const
{
    return pairOfCells(shank, 2, 1285);
}

std::vector<int> Gen2Asic::connectedElectrodes(int shank) const
{
    std::vector<int> electrodes;
    for (int row = 0; row < kElectrodes / 2; ++row) {
        // Even electrodes run up from cell 645 and odd ones down from 642, on either side of the
        // tip's pair: electrode 1279 has cell 3.
        if (cell(shank + 1, 645 + row))
            electrodes.push_back(2 * row);
        if (cell(shank + 1, 642 - row))
            electrodes.push_back(2 * row + 1);
    }
    return electrodes;
}

int Gen2Asic::channelOf(Site site) const
{
    const int bank = site.electrode / kChannels;
    const int position = site.electrode % kChannels;
    if (m_shanks == Shanks::oneStraight)
        return position;
    // On shank 1, electrode 100 lies in block 2, which goes to block 5: channel 240 + 4 = 244. The
    // bank plays no part here.
    if (m_shanks == Shanks::four)
        return 48 * kChannelBlock[site.shank][position / 48] + position % 48;

    // In each block of 16 rows, the right column starts four rows later with every bank.
    const int column = position % 2;
    const int row = position / 2 % 16;
    // Adding 16 keeps the sum positive, as the shift reaches 12 in bank 3. The factors are odd, so
    // 16 rows get 16 different pairs. Electrode 387 is bank 1, row 1, right column: 13 * 7 % 16 is
    // 11, which makes channel 23.
    const int pair = (row + 16 - 4 * bank * column) * kPairsPerRow[bank] % 16;
    return position / 32 * 32 + 2 * pair + column;
}

std::vector<std::vector<Gen2Asic::Site>> Gen2Asic::connections() const
{
    // Indexed by channel; a list may be empty, or hold several sites that share the channel.
    std::vector<std::vector<Site>> channels(kChannels);
    for (int shank = 0; shank < shankCount(); ++shank)
        for (const int electrode : connectedElectrodes(shank))
            channels[channelOf({shank, electrode})].push_back({shank, electrode});
    return channels;
}

bool Gen2Asic::inputsShorted() const
{
    // Base does not define kTestConfig1, so the generation is settled before a register is read.
    // The values must match exactly, with no further bits set.
    if (m_generation == Generation::base)
        return peek(kTestConfig3) == 6;
    return peek(kTestConfig1) == 1 && peek(kCalMode) == 0x40;
}

std::optional<Signal> Gen2Asic::signal() const
{
    const std::uint8_t mode = peek(kOpMode);
    // One comparison demands record on and power-down off: 0x40 passes, 0xC0 does not.
    if (mute || (mode & (kPowerDown | kRecord)) != kRecord ||
        (peek(kRecMode) & kOutOfReset) != kOutOfReset)
        return std::nullopt;

    Signal signal{.flatChannels = flatChannels};
    if ((mode & kDigitalTest) && m_generation == Generation::kr2m) {
        signal.bits = 14;
        signal.waveform.emplace<Pattern>().values = {0x1555, 0x2AAA};
    } else if (mode & kDigitalTest) {
        signal.waveform.emplace<Pattern>().values = {0x555, 0xAAA};
    } else if ((mode & kNoiseTest) && inputsShorted()) {
        signal.waveform.emplace<Noise>().deviation = noiseCounts;
    } else {
        // A noise test whose inputs are not shorted ends up here too.
        signal.waveform.emplace<Recording>().seed = m_seed;
    }
    return signal;
}

std::ostream& operator<<(std::ostream& stream, const Gen2Asic::Site& site)
{
    return stream << "shank " << site.shank << " electrode " << site.electrode;
}

} // namespace sim
