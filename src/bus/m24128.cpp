/*
 * Fits two address bytes to a bus that sends one register byte: the high one, fixed at 0, takes
 * that place, and the low one goes as data, which limits access to the first 256 bytes. Reads
 * first set the address, then fetch with register addressing off.
 */
#include "bus/m24128.h"

#include <algorithm>
#include <array>

namespace Karvelonite {
namespace {

constexpr std::size_t kPageSize = 64;
constexpr std::chrono::milliseconds kReadyPollInterval{2};

/// Travels as the bus's register byte; the low address byte is then the first of the data.
constexpr std::uint8_t kHighAddressByte = 0;

} // namespace

drv_m24128_df::drv_m24128_df(std::shared_ptr<i2cbus> bus, std::uint8_t address)
    : EEPROM({std::move(bus), address}, kPageSize, kReadyPollInterval)
{}

std::size_t drv_m24128_df::Read(std::uint8_t address, Bytes data)
{
    // Must come before the guard: with addressing off, the high address byte would not be sent.
    pointAt(address);
    const i2cbus::DisableI2CRegisterAddressingGuard guard{*chip().bus()};
    return chip().read(kHighAddressByte, data);
}

std::uint8_t drv_m24128_df::Read(std::uint8_t address)
{
    pointAt(address);
    return chip().bus()->Read(chip().address());
}

void drv_m24128_df::writeByte(std::uint8_t address, std::uint8_t value)
{
    writePage(address, {&value, 1});
}

void drv_m24128_df::writePage(std::uint8_t address, ConstBytes data)
{
    // Room for the low address byte and one page, so `data` may hold 64 bytes at most.
    std::array<std::uint8_t, 1 + kPageSize> message{address};
    std::ranges::copy(data, message.begin() + 1);
    chip().write(kHighAddressByte, std::span{message}.first(1 + data.size()));
}

void drv_m24128_df::pointAt(std::uint8_t address)
{
    chip().write(kHighAddressByte, address);
}

} // namespace Karvelonite
