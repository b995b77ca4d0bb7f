#pragma once

#include "bus/i2cbus.h"
#include "device/headstage.h"
#include "headstage/eepromflex.h"

namespace Karvelonite {

/// What every second-generation headstage has: two docks and a place for a motion sensor.
class twodockheadstage : public headstage
{
public:
    using headstage::headstage;

    int getDockCount() const override { return kMostDocks; }
    bool offersResetLine() const override { return false; }

private:
    bool supportsIMU() const override { return true; }
};

/// A dock is taken if the EEPROM of a flex answers in it.
bool detectFlexEeprom(const Origin& caller, const i2cbusdevice& eeprom, int dock);

/// Where the flexes of the 2B and 2C probes keep their own identity.
namespace flexfield {
constexpr auto kMajorVersion = IdentityField::majorVersion(0x10);
constexpr auto kMinorVersion = IdentityField::minorVersion(0x11);
constexpr auto kProductNumber = IdentityField::productNumber(0x20, 20);

inline constexpr std::array kVersionFirst{kMajorVersion, kMinorVersion, kProductNumber};
inline constexpr std::array kProductNumberFirst{kProductNumber, kMajorVersion, kMinorVersion};
} // namespace flexfield

} // namespace Karvelonite
