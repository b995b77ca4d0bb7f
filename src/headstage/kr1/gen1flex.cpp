/*
 * Builds the two first-generation flexes, which differ only in the class name of their model. Both
 * get an EEPROM driver on the port's own bus from gen1FlexEeprom(), and hand it to eepromflex with
 * the table of identity fields and probe factories.
 */
#include "headstage/kr1/gen1flex.h"

#include "bus/cat24c04.h"
#include "device/bscport.h"
#include "device/headstage.h"
#include "probe/gen1/kr1probe.h"

#include <array>

namespace Karvelonite {
namespace {

constexpr std::uint8_t kEepromAddress = 0xA0;

constexpr IdentityField kMajorVersion = IdentityField::majorVersion(10);
constexpr IdentityField kMinorVersion = IdentityField::minorVersion(11);

// The probe's product number starts 20 bytes after the flex's, so no more than that is written.
constexpr std::array kFlexRead{kMajorVersion, kMinorVersion, IdentityField::productNumber(20, 40)};
// Offset 20 and length 20 end the write at byte 39, just below the probe's product number at 40.
constexpr std::array kFlexWrite{kMajorVersion, kMinorVersion, IdentityField::productNumber(20, 20)};
constexpr std::array kProbe{IdentityField::serialNumber(0), IdentityField::productNumber(40, 40)};

constexpr FlexModel modelNamed(const char* className)
{
    return {.className = className,
            .flexRead = kFlexRead,
            .flexWrite = kFlexWrite,
            .probeRead = kProbe,
            .probeWrite = kProbe,
            .emulatedProductNumber = "KR3_FLEX_EM",
            .emulatedProbe = makeProbe<kr1_probe>,
            .unknownProbe = makeProbe<probe_unknown>,
            .announcesProbe = true};
}

constexpr FlexModel kKr1Flex = modelNamed("kr1_flex");
constexpr FlexModel kOptoFlex = modelNamed("opto_flex");

} // namespace

// Makes a new driver at each call and does not ask whether the chip is there; a caller that must
// know calls Detect() itself, as nhp1_flex does.
std::shared_ptr<EEPROM> gen1FlexEeprom(headstage& parent)
{
    return std::make_shared<drv_cat24c04>(parent.getPort().bus(), kEepromAddress);
}

kr1_flex::kr1_flex(headstage& parent, int dock)
    : eepromflex(parent, dock, gen1FlexEeprom(parent), kKr1Flex)
{}

opto_flex::opto_flex(headstage& parent, int dock)
    : eepromflex(parent, dock, gen1FlexEeprom(parent), kOptoFlex)
{}

} // namespace Karvelonite
