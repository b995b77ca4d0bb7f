#pragma once

#include "device/flex.h"
#include "device/headstage.h"

namespace Karvelonite {

/// The emulator headstage. It has no LED.
class vintaro_headstage final : public headstage
{
public:
    using headstage::headstage;

    int getDockCount() const override { return 1; }

private:
    bool OnOpen() override { return true; }
    std::unique_ptr<flex> TryCreateFlex(int dock) override;
};

/// It has no EEPROM: its own identity is fixed, and its probe has none.
class vintaro_flex final : public flex
{
public:
    vintaro_flex(headstage& parent, int dock) : flex(parent, dock, nullptr) {}

    static std::unique_ptr<flex> TryCreate(headstage& parent, int dock);

    HardwareID Load() override;
    void Store(const HardwareID& id) override;
    HardwareID ReadProbeID() override;
    void StoreProbeID(const HardwareID& id) override;

private:
    std::unique_ptr<probe> CreateProbe() override;
};

} // namespace Karvelonite
