#pragma once

#include "device/flex.h"

namespace Karvelonite {

/// Its identity is fixed and its probe goes by the headstage's serial number. An EEPROM, where one
/// is fitted, is only ever self-tested.
class nhp1_flex : public flex
{
public:
    using flex::flex;

    static std::unique_ptr<flex> TryCreate(headstage& parent, int dock);

    std::string GetName() const override { return "nhp1_flex"; }

    HardwareID Load() override;
    void Store(const HardwareID& id) override;
    HardwareID ReadProbeID() override;
    void StoreProbeID(const HardwareID& id) override;

private:
    std::unique_ptr<probe> CreateProbe() override;
};

class nhp1_custom_flex final : public nhp1_flex
{
public:
    using nhp1_flex::nhp1_flex;

    static std::unique_ptr<flex> TryCreate(headstage& parent, int dock);

private:
    std::unique_ptr<probe> CreateProbe() override;
};

} // namespace Karvelonite
