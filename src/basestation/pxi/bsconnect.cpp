/*
 * Holds what connect boards have in common: an identity record in flash, and refusals for
 * operations that a board does not offer. Load and Store each open the flash anew and move the
 * record as raw bytes.
 */
#include "basestation/pxi/bsconnect.h"

#include "basestation/pxi/flashlayout.h"
#include "bus/axiqspi.h"
#include "core/text.h"
#include "device/bscport.h"

namespace Karvelonite {
namespace {

/// As it lies in the flash.
struct IdentityRecord
{
    // Leaves at least 5 of the 24 bytes zero, so the stored text is always terminated.
    static constexpr std::size_t kLongestProductNumber = 19;

    std::uint8_t majorVersion;
    std::uint8_t minorVersion;
    std::uint8_t reserved[6];
    std::uint64_t serialNumber;
    char productNumber[24];

    // Erased flash reads as all ones, so a first byte of 0xFF means that nothing has been stored.
    bool isErased() const { return productNumber[0] == '\xFF'; }
};
// 1 + 1 + 6 + 8 + 24 bytes. A shifted field would misread records that are already in flash.
static_assert(sizeof(IdentityRecord) == 40 && offsetof(IdentityRecord, productNumber) == 16);

// The default argument is evaluated at the call, so the error names the refusing method. Being
// noreturn, it can be the whole body of a method that returns a value.
[[noreturn]] void refuse(const Origin& origin = Origin{std::source_location::current()})
{
    origin.fail(NOTSUPPORTED, "Operation not supported by basestation");
}

} // namespace

bsconnect::bsconnect(basestation& station, const firmware_Info& firmware)
    : krobject(nullptr), m_station(station), m_firmware(firmware)
{}

flashdevice bsconnect::openFlash() const
{
    flashdevice flash{std::make_shared<drv_axi_qspi>(m_station.sharedIO())};
    flash.reset();
    return flash;
}

HardwareID bsconnect::Load()
{
    IdentityRecord record{};
    openFlash().read(flashlayout::boardIdentity, bytesOf(record));
    if (record.isErased()) {
        here().trace("Unitialized flash memory detected");
        return makeHardwareID(0, 0, 0, "<empty>");
    }
    return makeHardwareID(record.majorVersion, record.minorVersion, record.serialNumber,
                          fieldText(record.productNumber));
}

void bsconnect::Store(const HardwareID& id)
{
    IdentityRecord record{id.majorVersion, id.minorVersion, {}, id.serialNumber, {}};
    // A longer number is cut: of 22 characters the last three are lost.
    productNumberOf(id).copy(record.productNumber, IdentityRecord::kLongestProductNumber);

    flashdevice flash = openFlash();
    // Writing can only clear bits, so the sector has to be erased first.
    flash.eraseSector(flashlayout::boardIdentity);
    flash.write(flashlayout::boardIdentity, bytesOf(record));
}

SyncPattern bsconnect::getEmulatorSyncPattern()
{
    fail(NOTSUPPORTED, "Operation type not supported by basestation");
}

// clang-format off
void bsconnect::setEmulatorSyncPattern(const SyncPattern&) { refuse(); }
double bsconnect::getTemperature() { refuse(); }

void bsconnect_fallback::bist_EEPROM() { refuse(); }
std::unique_ptr<bscport> bsconnect_fallback::CreatePort(int) { refuse(); }
void bsconnect_fallback::setREC_NRESET(int, bool) { refuse(); }
void bsconnect_fallback::SetChannelCalibration(const ChannelAddress&, CalibrationType, double) { refuse(); }
std::optional<double> bsconnect_fallback::GetChannelCalibration(const ChannelAddress&, CalibrationType) { refuse(); }
// clang-format on

} // namespace Karvelonite
