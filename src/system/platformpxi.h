#pragma once

#include "system/basestationfactory.h"

#include <optional>

namespace Karvelonite {

/// Looks at the PCIe bus once, and gives each card the slot of its geographic address.
class platform_PXI final : public basestationfactory
{
public:
    std::unique_ptr<basestation> Activate(const basestationID& id) override;
    std::vector<basestationID> Scan(krsystem& system) override;
    std::string getName() const override { return "PXI"; }

private:
    std::optional<std::vector<basestationID>> m_cards;
};

} // namespace Karvelonite
