/*
 * Passes I2C writes on to chips on an SPI bus and decodes what those chips are sent. The bridge
 * strips the function code and hands the rest, as one complete message, to the chip it selects.
 * Nothing flows back, as the chips only listen.
 */
#include "sim/chips/spibridge.h"

#include "sim/core/violation.h"

#include <algorithm>
#include <map>

namespace sim {

void SpiBridge::write(ConstBytes message)
{
    // A master that tests for presence sends a function code and nothing else.
    if (message.size() < 2)
        return;
    for (std::size_t select = 0; select < m_chips.size(); ++select)
        if (message.front() == 1 << select)
            return m_chips[select]->receive(message.subspan(1));
    violation("SPI bridge: function code ", hex(message.front()), " selects no single chip");
}

void SpiBridge::read(Bytes message)
{
    std::ranges::fill(message, 0);
}

void SpiBridge::reset()
{
    for (SpiListener* const chip : m_chips)
        chip->reset();
}

void CurrentDac::receive(ConstBytes message)
{
    constexpr int kWriteAndUpdate = 0x3;
    constexpr int kSpanOfAll = 0xE;
    static const std::map<int, double> kSpans{{1, 3.125}, {2, 6.25}, {3, 12.5}, {4, 25},
                                              {5, 50},    {6, 100},  {7, 200},  {15, 300}};
    if (message.size() != 3)
        return violation("current DAC: a command of ", message.size(), " bytes");

    // The upper nibble is the command, the lower one the channel: 0x31, 0x80, 0x00 sets channel 1
    // to 0x8000. The span command ignores the channel and rescales all outputs, whose codes stay
    // as they are.
    const int command = message[0] >> 4;
    const std::size_t channel = message[0] & 0xF;
    const auto data = static_cast<std::uint16_t>(message[1] << 8 | message[2]);
    if (command == kWriteAndUpdate && channel < m_codes.size())
        m_codes[channel] = data;
    else if (command == kSpanOfAll && kSpans.contains(data))
        m_fullScale = kSpans.at(data);
    else
        violation("current DAC: cannot take ", hex(message[0]), " with ", hex(data));
}

void ShiftRegister32::receive(ConstBytes message)
{
    if (message.size() != sizeof m_outputs)
        violation("shift register: ", message.size(), " bytes");
    // Each byte enters at the top and pushes the earlier ones down, so 0x78, 0x56, 0x34, 0x12 give
    // 0x12345678.
    for (const std::uint32_t byte : message)
        m_outputs = m_outputs >> 8 | byte << 24;
}

} // namespace sim
