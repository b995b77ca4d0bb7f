#pragma once

#include "KarvelonAPI.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Karvelonite {

class EEPROM;

/// An object that keeps a record through a loss of power.
template <typename Record>
class NonVolatileStore
{
public:
    virtual Record Load() = 0;
    virtual void Store(const Record& record) = 0;

protected:
    ~NonVolatileStore() = default;
};

/// A longer product number is cut to 39 characters.
HardwareID makeHardwareID(std::uint8_t majorVersion, std::uint8_t minorVersion,
                          std::uint64_t serialNumber, std::string_view productNumber);

/// Valid for as long as `id` is.
std::string_view productNumberOf(const HardwareID& id);

void TrimProductNumber(HardwareID& id);

/// Where an EEPROM keeps one piece of an identity record.
struct IdentityField
{
    std::uint8_t address;
    std::size_t recordOffset;
    std::size_t length;
    /// Read up to its first zero byte and at most `length` - 1 characters; written whole.
    bool isText = false;

    static constexpr IdentityField wholeRecord(std::uint8_t address)
    {
        return {address, 0, sizeof(HardwareID)};
    }
    static constexpr IdentityField majorVersion(std::uint8_t address)
    {
        return {address, offsetof(HardwareID, majorVersion), 1};
    }
    static constexpr IdentityField minorVersion(std::uint8_t address)
    {
        return {address, offsetof(HardwareID, minorVersion), 1};
    }
    static constexpr IdentityField serialNumber(std::uint8_t address)
    {
        return {address, offsetof(HardwareID, serialNumber), 8};
    }
    static constexpr IdentityField productNumber(std::uint8_t address, std::size_t length)
    {
        return {address, offsetof(HardwareID, productNumber), length, true};
    }
};

/// Transferred in this order.
using IdentityFields = std::span<const IdentityField>;

/// What the EEPROM does not hold reads as 0.
HardwareID readIdentity(EEPROM& eeprom, IdentityFields fields);
void writeIdentity(EEPROM& eeprom, IdentityFields fields, const HardwareID& id);

/// Writes a little-endian word and tells whether it reads back.
bool WriteVerifyWord(EEPROM& eeprom, std::uint8_t address, std::uint32_t value);

/// Tries two patterns on the last word of the EEPROM, which no layout uses.
bool passesWriteTest(EEPROM& eeprom);

} // namespace Karvelonite
