#pragma once

#include "device/flex.h"
#include "device/registries.h"

namespace Karvelonite {

/// All that tells one kind of flex with an identity EEPROM from another.
struct FlexModel
{
    const char* className;
    IdentityFields flexRead;
    IdentityFields flexWrite;
    IdentityFields probeRead;
    IdentityFields probeWrite;
    const char* emulatedProductNumber;
    ProbeFactory emulatedProbe;
    ProbeFactory unknownProbe;
    bool announcesProbe = false; ///< logs the product number that it has read
};

/// A flex whose EEPROM holds its own identity and its probe's, by which the driver is chosen.
/// Nothing is cached. Only on an emulated port may it be without an EEPROM.
class eepromflex : public flex
{
public:
    HardwareID Load() override;
    void Store(const HardwareID& id) override;
    HardwareID ReadProbeID() override;
    void StoreProbeID(const HardwareID& id) override;

protected:
    /// `model` must outlive the flex.
    eepromflex(headstage& parent, int dock, std::shared_ptr<EEPROM> eeprom, const FlexModel& model);

private:
    std::unique_ptr<probe> CreateProbe() override;

    const FlexModel& m_model;
};

} // namespace Karvelonite
