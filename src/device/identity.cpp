/*
 * Moves identity records between memory and EEPROM, following a list of fields that maps EEPROM
 * addresses to offsets in HardwareID, and tests an EEPROM by writing to it.
 */
#include "device/identity.h"

#include "bus/eeprom.h"
#include "core/bits.h"
#include "core/text.h"

#include <string>

namespace Karvelonite {

HardwareID makeHardwareID(std::uint8_t majorVersion, std::uint8_t minorVersion,
                          std::uint64_t serialNumber, std::string_view productNumber)
{
    HardwareID id{majorVersion, minorVersion, serialNumber, {}};
    copyText(productNumber, id.productNumber, sizeof id.productNumber);
    return id;
}

std::string_view productNumberOf(const HardwareID& id)
{
    return fieldText(id.productNumber);
}

void TrimProductNumber(HardwareID& id)
{
    // Copied first, because the text comes from the very buffer that copyText overwrites. Text
    // that fills the whole array would leave no room for a zero byte, so it is left as it is.
    const std::string text{trimmed(productNumberOf(id))};
    if (text.size() < sizeof id.productNumber)
        copyText(text, id.productNumber, sizeof id.productNumber);
}

HardwareID readIdentity(EEPROM& eeprom, IdentityFields fields)
{
    HardwareID id{};
    for (const IdentityField& field : fields) {
        if (field.isText)
            eeprom.ReadString(field.address, id.productNumber, field.length);
        else
            eeprom.Read(field.address, bytesOf(id).subspan(field.recordOffset, field.length));
    }
    return id;
}

void writeIdentity(EEPROM& eeprom, IdentityFields fields, const HardwareID& id)
{
    for (const IdentityField& field : fields)
        eeprom.Write(field.address, bytesOf(id).subspan(field.recordOffset, field.length));
}

bool WriteVerifyWord(EEPROM& eeprom, std::uint8_t address, std::uint32_t value)
{
    std::uint32_t readBack = 0;
    eeprom.Write(address, bytesOf(value));
    eeprom.Read(address, bytesOf(readBack));
    return readBack == value;
}

bool passesWriteTest(EEPROM& eeprom)
{
    constexpr std::uint8_t kLastWord = 252;
    // Two different patterns, so a chip that ignores writes cannot pass by already holding one of
    // them. A passing test leaves 0x12345678 in the word.
    return WriteVerifyWord(eeprom, kLastWord, 0x0ABC'DEF0) &&
           WriteVerifyWord(eeprom, kLastWord, 0x1234'5678);
}

} // namespace Karvelonite
