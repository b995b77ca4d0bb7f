#include "system/platformpxi.h"

#include "basestation/pxi/basestationpxi.h"
#include "basestation/pxi/carrier.h"
#include "core/text.h"
#include "core/version.h"
#include "system/krsystem.h"
#include "transport/fpgamanio.h"

#include <algorithm>

namespace Karvelonite {
namespace {

constexpr int kMostCards = 16;
constexpr Origin kScan{"platform_PXI", "Scan"};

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

void platform_PXI::Scan(std::vector<basestationID>& list, krsystem& system)
{
    // A card that fails stops none behind it; the first failure is reported once all are seen to.
    std::optional<kr_deferred_exception> failure;
    const auto lookAt = [&](int index, const std::shared_ptr<fpgamanIO>& io) {
        const std::uint64_t errorLines = errorLinesLogged();
        try {
            // It opened when the bus was enumerated, so it is there and failing, not absent.
            if (!io)
                kScan.fail(IO_ERROR, "PXI[", index, "] no longer opens");
            enlist(index, *io, system);
        } catch (const kr_exception& exception) {
            m_unread.push_back(index);
            if (!failure)
                failure.emplace(exception, errorLines);
        }
    };

    if (!m_enumerated) {
        kScan.trace("PXI start platform scan");
        for (int index = 0; index < kMostCards; ++index) {
            const std::shared_ptr<fpgamanIO> io = fpgamanIO::tryOpenDevice(index);
            if (!io)
                break;
            lookAt(index, io);
        }
        m_enumerated = true;
        kScan.trace("PXI end platform scan. Device found: ", m_cards.size());
    } else {
        // The bus is enumerated once; a card that opened then is looked at until it tells its slot.
        for (const int index : std::exchange(m_unread, {}))
            lookAt(index, fpgamanIO::tryOpenDevice(index));
    }

    list = m_cards;
    if (failure)
        throw *failure;
}

void platform_PXI::enlist(int index, fpgamanIO& io, krsystem& system)
{
    io.open();
    const std::uint32_t address = io.Read(carrier::geographicAddress);
    io.close();
    // A card that names no slot is kept out of the way of the others.
    if (address >= krsystem::kSlotCount) {
        kScan.error("PXI[", index, "] -> Geographic address ", address, " lies outside slots 0 to ",
                    krsystem::kSlotCount - 1, "; the card is left out");
        return;
    }
    const basestationID card{KR_PLATFORM_PXI, index};
    system.RegisterSlotMapping(card, static_cast<int>(address));
    m_cards.insert(std::upper_bound(m_cards.begin(), m_cards.end(), card), card);
    kScan.info("PXI[", index, "] -> Geographic address: ", address);
}

std::optional<std::string> platform_PXI::missingDriver() const
{
    return fpgamanIO::missingDriver();
}

std::unique_ptr<basestation> platform_PXI::Activate(const basestationID& id)
{
    // Only cards that opened when the bus was enumerated are activated, so one that does not open
    // now is failing, and is tried again, rather than absent.
    const std::shared_ptr<fpgamanIO> io = fpgamanIO::tryOpenDevice(id.id);
    if (!io)
        fail(IO_ERROR, "PXI[", id.id, "] no longer opens");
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
