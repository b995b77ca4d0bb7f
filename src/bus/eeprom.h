#pragma once

#include "bus/i2cbus.h"

#include <chrono>
#include <string>

namespace Karvelonite {

/// The first 256 bytes of an I2C EEPROM. As it stands it drives the chips that take one address
/// byte. Nothing that is written is read back.
class EEPROM
{
public:
    EEPROM(const EEPROM&) = delete;
    EEPROM& operator=(const EEPROM&) = delete;
    virtual ~EEPROM() = default;

    /// At most 255 bytes. Returns how many arrived.
    virtual std::size_t Read(std::uint8_t address, Bytes data);
    virtual std::uint8_t Read(std::uint8_t address);

    /// Writes page by page, and waits until the chip has stored each. The address wraps at 256.
    void Write(std::uint8_t address, ConstBytes data);
    /// Does not wait: the chip stays deaf for some milliseconds.
    void Write(std::uint8_t address, std::uint8_t value) { writeByte(address, value); }

    /// Reads `length` bytes and returns them up to the first zero.
    std::string ReadString(std::uint8_t address, std::size_t length);
    /// The same for `size` - 1 bytes, copied with a terminator.
    void ReadString(std::uint8_t address, char* text, std::size_t size);

    /// Whether the chip answers within so many tries.
    bool Detect(int tries) { return m_chip.detect(tries); }

protected:
    EEPROM(i2cbusdevice chip, std::size_t pageSize, std::chrono::milliseconds readyPollInterval);

    const i2cbusdevice& chip() const { return m_chip; }

private:
    virtual void writeByte(std::uint8_t address, std::uint8_t value);
    /// `data` does not reach beyond the end of its page.
    virtual void writePage(std::uint8_t address, ConstBytes data);

    void waitUntilReady();

    i2cbusdevice m_chip;
    std::size_t m_pageSize;
    std::chrono::milliseconds m_readyPollInterval;
};

} // namespace Karvelonite
