#include "system/krsystem.h"

#include "core/immortal.h"
#include "core/scopeexit.h"
#include "core/version.h"
#include "device/basestation.h"
#include "system/drivers.h"
#include "system/systemevents.h"
#include "transport/ftdiio.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>

namespace Karvelonite {
namespace {

constinit std::atomic<krsystem*> theSystem = nullptr;

// While a basestation is mapped, this can only be the process's exit, and everything stays: the
// application's threads, and its static objects' destructors, may still call.
const ScopeExit atUnload{[] {
    krsystem::discardIfIdle();
    if (!theSystem)
        forgetAllDrivers();
}};

bool isSlot(int slot)
{
    return slot >= 0 && slot < krsystem::kSlotCount;
}

void releaseTransport(const basestationID& id)
{
    if (id.platform == KR_PLATFORM_USB)
        ftdiIO::ReleaseDevice(std::to_string(id.id));
}

} // namespace

std::ostream& operator<<(std::ostream& stream, const basestationIDFormatter& device)
{
    return stream << (device.id.platform == KR_PLATFORM_PXI ? "PXI" : "USB") << ',' << device.id.id;
}

krsystem& krsystem::instance()
{
    if (krsystem* const system = theSystem)
        return *system;
    static Immortal<std::mutex> constructionMutex;
    const std::lock_guard lock{*constructionMutex};
    if (!theSystem)
        theSystem = new krsystem;
    return *theSystem;
}

krsystem* krsystem::existingInstance() noexcept
{
    return theSystem;
}

void krsystem::discardIfIdle() noexcept
{
    const krsystem* const system = theSystem;
    const auto isEmpty = [](const Slot& slot) { return !slot.station; };
    if (system && std::ranges::all_of(system->m_slots, isEmpty))
        delete theSystem.exchange(nullptr);
}

krsystem::krsystem()
{
    here().info("KarvelonAPI version ", libraryVersionText());
    registerAllDrivers(m_usb);
    // What fails here is logged and looked at again by the next scan, or by the next call that
    // finds its slot empty; the devices that work are mapped, and the system is there for them.
    tolerate([this] { scan(KR_PLATFORM_PXI | KR_PLATFORM_USB); });
}

krsystem::~krsystem() = default;

basestation& krsystem::getSlot(int slot)
{
    scanAgainWhereFailed(slot);
    if (!isSlotMapped(slot)) {
        for (const ScanFailure& failure : m_failures)
            if (couldFill(failure, slot))
                fail(NO_SLOT, "no slot found at index ", slot, "; ", failure.text);
        fail(NO_SLOT, "no slot found at index ", slot);
    }
    return *m_slots[slot].station;
}

bool krsystem::detect(int slot)
{
    scanAgainWhereFailed(slot);
    return isSlotMapped(slot);
}

void krsystem::scanAgainWhereFailed(int slot)
{
    if (isSlotMapped(slot))
        return;
    int platforms = 0;
    for (const ScanFailure& failure : m_failures)
        if (couldFill(failure, slot))
            platforms |= failure.platform;
    // The failure is logged, and kept for the caller to name.
    if (platforms != 0)
        tolerate([&] { scan(platforms); });
}

bool krsystem::couldFill(const ScanFailure& failure, int slot) const
{
    if (!isSlot(slot))
        return false;
    // A card takes the slot of its geographic address, which the failed scan may not have read.
    if (failure.platform == KR_PLATFORM_PXI && !failure.device)
        return true;
    // Any other device comes only into the slot that its mapping names.
    if (failure.device) {
        const auto mapping = m_slotMappings.find(*failure.device);
        return mapping != m_slotMappings.end() && mapping->second == slot;
    }
    return std::ranges::any_of(m_slotMappings, [&](const auto& mapping) {
        return mapping.first.platform == failure.platform && mapping.second == slot;
    });
}

bool krsystem::isSlotMapped(int slot) const
{
    return isSlot(slot) && m_slots[slot].station;
}

std::optional<int> krsystem::tryGetSlotID(const basestationID& id) const
{
    for (const Slot& slot : m_slots)
        if (const basestation* const station = slot.station.get())
            if ((station->id().platform & id.platform) != 0 && station->id().id == id.id)
                return station->slot();
    return std::nullopt;
}

int krsystem::getDeviceList(std::span<basestationID> list) const
{
    std::size_t count = 0;
    for (const auto& [id, slot] : m_detectedDevices)
        if (count < list.size())
            list[count++] = id;
    return static_cast<int>(count);
}

basestationfactory& krsystem::getPlatform(kr_platform_t platform)
{
    if (platform == KR_PLATFORM_PXI)
        return m_pxi;
    return m_usb;
}

void krsystem::scanBS()
{
    scan(KR_PLATFORM_PXI | KR_PLATFORM_USB);
    // The lines that the devices and platforms after it logged would hide its cause.
    if (!m_failures.empty())
        fail(m_failures.front().code, m_failures.front().text);
}

void krsystem::scan(int platforms)
{
    const auto isScanned = [platforms](const basestationID& id) {
        return (id.platform & platforms) != 0;
    };
    std::set<basestationID> unseen;
    for (const auto& [id, slot] : m_detectedDevices)
        if (isScanned(id))
            unseen.insert(id);

    // A platform or a device that fails stops none of the others.
    const auto attempt = [&](kr_platform_t platform, std::optional<basestationID> device,
                             const auto& what, auto&& step) {
        const std::uint64_t errorLines = errorLinesLogged();
        try {
            step();
            return true;
        } catch (const kr_exception& exception) {
            m_failures.push_back({platform, device, exception.errorCode(),
                                  what() + ": " + causeOf(exception, errorLines)});
            return false;
        }
    };

    for (const kr_platform_t platform : {KR_PLATFORM_PXI, KR_PLATFORM_USB}) {
        if ((platform & platforms) == 0)
            continue;
        std::erase_if(m_failures, [platform](const ScanFailure& failure) {
            return failure.platform == platform;
        });
        basestationfactory& factory = getPlatform(platform);
        std::vector<basestationID> found;
        const auto scanFailed = [&] { return "the " + factory.getName() + " scan failed"; };
        if (!attempt(platform, std::nullopt, scanFailed, [&] { factory.Scan(found, *this); })) {
            // A platform that cannot tell has lost none of its devices.
            std::erase_if(unseen, [&](const basestationID& id) { return id.platform == platform; });
        }
        for (const basestationID& id : found) {
            const auto notActivated = [&] {
                std::ostringstream text;
                text << "device [" << basestationIDFormatter{id} << "] could not be activated";
                return text.str();
            };
            attempt(platform, id, notActivated, [&] { NotifyDetected(id); });
            unseen.erase(id);
        }
    }
    for (const basestationID& id : unseen)
        NotifyLost(id);
}

void krsystem::NotifyDetected(const basestationID& id)
{
    if (!m_detectedDevices.emplace(id, kUnmapped).second)
        return;
    here().info("New device detected. [", basestationIDFormatter{id}, "]");

    if (const auto mapping = m_slotMappings.find(id); mapping != m_slotMappings.end()) {
        try {
            MapBaseStation(mapping->second, id);
        } catch (const kr_exception&) {
            // Nobody has been told of the device yet, so the next scan finds it anew. The cause
            // stays the last error.
            m_detectedDevices.erase(id);
            here().warning("Device [", basestationIDFormatter{id},
                           "] could not be activated; the next scan tries again");
            throw;
        }
    }
    announce(KR_SYSTEM_EVENT_DETECTED, id);
}

void krsystem::NotifyLost(const basestationID& id)
{
    here().info("Device lost. [", basestationIDFormatter{id}, "]");
    if (const auto device = m_detectedDevices.find(id); device != m_detectedDevices.end()) {
        if (device->second != kUnmapped)
            UnMapBaseStation(device->second);
        else
            releaseTransport(id);
    }
    m_detectedDevices.erase(id);
    announce(KR_SYSTEM_EVENT_LOST, id);
}

void krsystem::RegisterSlotMapping(const basestationID& id, int slot)
{
    // Before anything is remembered, or a basestation that may be recording is unmapped.
    if (!isSlot(slot))
        Origin{"krsystem::MapBaseStation"}.fail(WRONG_SLOT,
                                                "Slot number out of bound: value = ", slot);
    m_slotMappings[id] = slot;

    const auto device = m_detectedDevices.find(id);
    if (device == m_detectedDevices.end()) {
        if (id.platform == KR_PLATFORM_PXI)
            return;
        fail(FAILED, "No basestation with specified serial number found (SN = ", id.id, ")");
    }

    const int current = device->second;
    if (current == slot)
        return;
    if (current == kUnmapped) {
        here().info("device [", basestationIDFormatter{id},
                    "] already detected. Allocating to slot ", slot);
    } else {
        here().info("device [", basestationIDFormatter{id}, "] already detected. Allocated to slot",
                    current, ". Relocating to slot ", slot);
        UnMapBaseStation(current);
    }
    if (!MapBaseStation(slot, id))
        throw kr_exception{FAILED};
}

void krsystem::unRegisterSlotMapping(int slot)
{
    if (!isSlotMapped(slot))
        fail(NO_SLOT, "no slot found at index ", slot);
    here().info("Unmapping device [", basestationIDFormatter{getSlot(slot).id()}, "] from slot ",
                slot);
    UnMapBaseStation(slot);
}

std::unique_ptr<basestation> krsystem::CreateDevice(const basestationID& id)
{
    basestationfactory& factory = getPlatform(id.platform);
    std::unique_ptr<basestation> station = factory.Activate(id);
    if (station)
        station->setID(id);
    else
        Origin{"basestation::CreateDevice"}.error("failed to activate device ", factory.getName(),
                                                  ":", id.id, "]");
    return station;
}

bool krsystem::MapBaseStation(int slot, const basestationID& id)
{
    UnMapBaseStation(slot);
    // An event handler may have filled the slot, or mapped the device, in the meantime.
    if (isSlotMapped(slot) || tryGetSlotID(id))
        return tryGetSlotID(id) == slot;

    here().info("Allocate driver for device [", basestationIDFormatter{id}, "]");
    std::unique_ptr<basestation> station = CreateDevice(id);
    if (!station)
        return false;

    here().info("map basestation to slot ", slot);
    m_detectedDevices[id] = slot;
    station->setSlot(slot);
    m_slots[slot].station = std::move(station);
    announce(KR_SYSTEM_EVENT_MAPPED, id);
    return true;
}

void krsystem::UnMapBaseStation(int slot)
{
    auto& [station, unmappingAnnounced] = m_slots[slot];
    if (!station)
        return;
    const basestationID id = station->id();

    if (station->isOpen()) {
        here().warning("Slot ", slot, " is taken by openended basestation. This will be closed");
        station->closeRegardless();
    }

    // The handlers still find the basestation in its slot. One that unmaps it finishes this work.
    if (!std::exchange(unmappingAnnounced, true)) {
        here().info("Slot ", slot, " unmapped");
        announce(KR_SYSTEM_EVENT_UNMAPPED, id);
    }
    if (!std::exchange(unmappingAnnounced, false))
        return;

    m_detectedDevices[id] = kUnmapped;
    station->closeRegardless();
    station->setSlot(kUnmapped);
    station.reset();
    releaseTransport(id);
}

void krsystem::registerEventHandler(kr_systemeventcallbackObject& handler)
{
    m_eventHandlers.push_back(&handler);
    here().info("System event handler registered");
}

void krsystem::unregisterEventHandler(kr_systemeventcallbackObject& handler)
{
    std::erase(m_eventHandlers, &handler);
    here().info("System event handler removed");
}

void krsystem::announce(krsystemevent_t event, const basestationID& id)
{
    // A handler may destroy itself, or one that has not had its turn.
    for (const auto* handler : std::vector{m_eventHandlers})
        if (std::ranges::find(m_eventHandlers, handler) != m_eventHandlers.end())
            handler->deliver(event, id);
}

} // namespace Karvelonite
