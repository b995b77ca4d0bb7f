#pragma once

#include "system/basestationfactory.h"

namespace Karvelonite {

class fpgamanIO;

/// Looks at the PCIe bus once, and gives each card the slot of its geographic address.
class platform_PXI final : public basestationfactory
{
public:
    std::unique_ptr<basestation> Activate(const basestationID& id) override;
    /// A card whose slot cannot be read is looked at again by the next scan, and by no other card.
    void Scan(std::vector<basestationID>& list, krsystem& system) override;
    std::string getName() const override { return "PXI"; }
    std::optional<std::string> missingDriver() const override;

private:
    /// Reads the card's slot and gives it that slot.
    void enlist(int index, fpgamanIO& io, krsystem& system);

    bool m_enumerated = false;
    std::vector<basestationID> m_cards; ///< in the order of their indices
    std::vector<int> m_unread;          ///< cards that opened, but did not tell their slot
};

} // namespace Karvelonite
