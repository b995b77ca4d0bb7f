#include "system/platformpxi.h"

#include "basestation/pxi/basestationpxi.h"
#include "basestation/pxi/carrier.h"
#include "core/text.h"
#include "core/version.h"
#include "system/krsystem.h"
#include "transport/fpgamanio.h"

namespace Karvelonite {
namespace {

constexpr int kMostCards = 16;

} // namespace

/// Holds the slot of a card whose carrier firmware is not ours.
class fallback_basestation final : public basestation
{
public:
    using basestation::basestation;

    int getSupportedPortCount() override { return 0; }

    std::optional<std::uint8_t> getStreamSourceID(int, int, PSBDecoderType, streamsource_t) override
    {
        return std::nullopt;
    }
};

std::vector<basestationID> platform_PXI::Scan(krsystem& system)
{
    if (m_cards)
        return *m_cards;

    here().trace("PXI start platform scan");
    std::vector<basestationID> cards;
    for (int index = 0; index < kMostCards; ++index) {
        const std::shared_ptr<fpgamanIO> io = fpgamanIO::tryOpenDevice(index);
        if (!io)
            break;
        io->open();
        const std::uint32_t address = io->Read(carrier::geographicAddress);
        io->close();
        // A card that names no slot is kept out of the way of the others.
        if (address >= krsystem::kSlotCount) {
            here().error("PXI[", index, "] -> Geographic address ", address,
                         " lies outside slots 0 to ", krsystem::kSlotCount - 1,
                         "; the card is left out");
            continue;
        }
        cards.push_back({KR_PLATFORM_PXI, index});
        system.RegisterSlotMapping(cards.back(), static_cast<int>(address));
        here().info("PXI[", index, "] -> Geographic address: ", address);
    }
    here().trace("PXI end platform scan. Device found: ", cards.size());
    return m_cards.emplace(std::move(cards));
}

std::unique_ptr<basestation> platform_PXI::Activate(const basestationID& id)
{
    const std::shared_ptr<fpgamanIO> io = fpgamanIO::tryOpenDevice(id.id);
    if (!io)
        return nullptr;
    io->open();

    const Version version = Version::fromWord(io->Read(carrier::version));
    firmware_Info firmware{version.major, version.minor, version.build, {}};
    io->readString(carrier::identifier, firmware.name, sizeof firmware.name);
    here().info("PXI basestation '", fieldText(firmware.name), "' ", version);

    if (auto card = basestation_PXI::TryCreate(io, firmware))
        return card;
    return std::make_unique<fallback_basestation>(io, firmware);
}

} // namespace Karvelonite
