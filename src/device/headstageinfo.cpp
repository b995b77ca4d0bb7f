/*
 * Works out which headstage sits behind a port by finding its EEPROM, telling the chip type and
 * the data layout apart, and reading the identity. The result pairs layout and EEPROM: either
 * `none` with a null pointer, or layout1 or layout2 with a driver. headstage::Store depends on
 * that, as it tests only the pointer before it writes by layout. Detection needs an open port and
 * may write a test word to the chip.
 */
#include "device/headstageinfo.h"

#include "bus/cat24c04.h"
#include "bus/m24128.h"
#include "core/bits.h"
#include "device/bscport.h"

#include <array>
#include <ios>

namespace Karvelonite {
namespace {

using Layout = HeadstageEepromLayout;
using F = IdentityField;

constexpr Origin kDetection{"TryGetHeadstageActivationInfo"};

constexpr std::uint8_t kNormalAddress = 0xA4;
constexpr std::uint8_t kAlternateAddress = 0xAC;
constexpr std::uint8_t kSecondAddressOfM24128 = 0xB4;

// No field here touches bytes 2 to 9; detectLayout relies on that gap to recognise this layout.
constexpr std::array kLayout1Read{F::serialNumber(10), F::majorVersion(0), F::minorVersion(1),
                                  F::productNumber(20, 40)};
constexpr std::array kLayout1Write{F::serialNumber(10), F::majorVersion(0), F::minorVersion(1),
                                   F::productNumber(20, 20)};
constexpr std::array kLayout2{F::wholeRecord(0)};

const char* nameOf(Layout layout)
{
    switch (layout) {
    case Layout::uninitialized: return "uninitialized";
    case Layout::layout1: return "layout1";
    case Layout::layout2: return "layout2";
    default: return "unknown layout";
    }
}

/// The M24128 takes two address bytes, so a word written with only one does not read back.
bool isM24128(const std::shared_ptr<i2cbus>& bus)
{
    // Without an answer at this address, nothing is written.
    if (!bus->detectDevice(kSecondAddressOfM24128))
        return false;
    kDetection.trace("Suspected M24128-DF EEPROM; testing by writing magic bytes");
    drv_cat24c04 byteAddressed{bus, kSecondAddressOfM24128};
    return !WriteVerifyWord(byteAddressed, 32, 0xDEAD'BEEF);
}

std::shared_ptr<EEPROM> findEeprom(const std::shared_ptr<i2cbus>& bus)
{
    std::uint8_t address = kNormalAddress;
    if (!bus->detectDevice(address)) {
        // Only a chip at the normal address is tested for being an M24128; one found here is
        // driven as a CAT24C04.
        address = kAlternateAddress;
        if (!bus->detectDevice(address))
            return nullptr;
        kDetection.warning("Headstage EEPROM detected on alternate location ", std::hex,
                           std::showbase, std::uppercase, address);
    } else if (isM24128(bus)) {
        kDetection.trace("Found eeprom m24128-df");
        return std::make_shared<drv_m24128_df>(bus, address);
    }
    kDetection.trace("Found eeprom cat24c04");
    return std::make_shared<drv_cat24c04>(bus, address);
}

/// Layout 1 leaves bytes 2 to 9 erased, where layout 2 has its serial number.
Layout detectLayout(EEPROM& eeprom)
{
    constexpr std::uint16_t kErased = 0xFFFF;
    std::array<std::uint16_t, 4> words{};
    eeprom.Read(0, bytesOf(words));
    // words[3] is bytes 6 and 7. Bytes 01 02 followed by six FF give FFFF here and 0201 in
    // words[0], hence layout1; eight FF bytes give uninitialized.
    if (words[3] != kErased)
        return Layout::layout2;
    return words[0] != kErased ? Layout::layout1 : Layout::uninitialized;
}

} // namespace

std::optional<HeadstageInfo> TryGetHeadstageActivationInfo(bscport& port)
{
    if (!port.isOpen()) {
        kDetection.error("Could not retrieve headstage info because ", port.handle(),
                         " is not open.");
        return std::nullopt;
    }

    std::shared_ptr<EEPROM> eeprom = findEeprom(port.bus());
    if (!eeprom) {
        kDetection.trace("no headstage EEPROM detected. Assuming KRM headstage");
        // The layout stays `none` and the EEPROM null, so a later Store only warns.
        return HeadstageInfo{&port, makeHardwareID(1, 0, 0, "KRM_HS_57")};
    }

    const Layout layout = detectLayout(*eeprom);
    kDetection.trace("HSeeprom layout [", nameOf(layout), "]");
    if (layout == Layout::uninitialized) {
        kDetection.trace("Create unknown HS, defaulting to ", nameOf(Layout::layout2));
        // Layout 2 is handed on in place of `uninitialized`, so that a later Store can give the
        // blank chip a whole record.
        return HeadstageInfo{&port, makeHardwareID(0, 0, 0, "Uninitialized"), Layout::layout2,
                             eeprom};
    }

    const HardwareID id = ReadHardwareIDByLayout(*eeprom, layout);
    kDetection.trace("headstage PN: ", productNumberOf(id));
    return HeadstageInfo{&port, id, layout, eeprom};
}

HardwareID ReadHardwareIDByLayout(EEPROM& eeprom, Layout layout)
{
    // Any layout but layout1 is handled as layout2. The two arrays differ in type, 4 fields
    // against 1, so one branch is made a span explicitly.
    HardwareID id =
        readIdentity(eeprom, layout == Layout::layout1 ? IdentityFields{kLayout1Read} : kLayout2);
    TrimProductNumber(id);
    return id;
}

void WriteHardwareIDByLayout(EEPROM& eeprom, Layout layout, const HardwareID& id)
{
    writeIdentity(eeprom, layout == Layout::layout1 ? IdentityFields{kLayout1Write} : kLayout2, id);
}

} // namespace Karvelonite
