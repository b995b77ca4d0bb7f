#include "bus/eeprom.h"

#include "core/text.h"
#include "core/wait.h"

#include <algorithm>
#include <vector>

namespace Karvelonite {
namespace {

/// A write cycle takes 5 ms, but on a serializer link each unanswered poll takes 100 ms.
constexpr auto kWriteCycleTimeout = 1s;

} // namespace

EEPROM::EEPROM(i2cbusdevice chip, std::size_t pageSize, std::chrono::milliseconds readyPollInterval)
    : m_chip(std::move(chip)), m_pageSize(pageSize), m_readyPollInterval(readyPollInterval)
{}

std::size_t EEPROM::Read(std::uint8_t address, Bytes data)
{
    return m_chip.read(address, data);
}

std::uint8_t EEPROM::Read(std::uint8_t address)
{
    return m_chip.read(address);
}

void EEPROM::Write(std::uint8_t address, ConstBytes data)
{
    while (!data.empty()) {
        const std::size_t count = std::min(data.size(), m_pageSize - address % m_pageSize);
        writePage(address, data.first(count));
        waitUntilReady();
        address = static_cast<std::uint8_t>(address + count);
        data = data.subspan(count);
    }
}

std::string EEPROM::ReadString(std::uint8_t address, std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    Read(address, bytes);
    return {bytes.begin(), std::ranges::find(bytes, 0)};
}

void EEPROM::ReadString(std::uint8_t address, char* text, std::size_t size)
{
    if (size > 0)
        copyText(ReadString(address, size - 1), text, size);
}

void EEPROM::writeByte(std::uint8_t address, std::uint8_t value)
{
    m_chip.write(address, value);
}

void EEPROM::writePage(std::uint8_t address, ConstBytes data)
{
    m_chip.write(address, data);
}

void EEPROM::waitUntilReady()
{
    sleep_ms(m_readyPollInterval);
    pollUntil({kWriteCycleTimeout, m_readyPollInterval}, "the EEPROM to store a page",
              [&] { return Detect(1); });
}

} // namespace Karvelonite
