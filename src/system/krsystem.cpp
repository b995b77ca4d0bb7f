#include "system/krsystem.h"

#include "core/applicationcallback.h"
#include "core/immortal.h"
#include "core/scopeexit.h"
#include "core/version.h"
#include "device/basestation.h"
#include "system/drivers.h"
#include "system/systemevents.h"
#include "transport/ftdiio.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace Karvelonite {
namespace {

constinit std::atomic<krsystem*> theSystem = nullptr;
/// The system that this thread is building. Its log callback may call in meanwhile, and is
/// answered from what the system has so far; other threads wait until it is whole.
constinit thread_local krsystem* systemBuiltHere = nullptr;
/// The last token that an event handler was given, by any system of the process.
constinit std::atomic<std::uint64_t> lastRegistration = 0;

/// Held while a thread builds the system.
std::mutex& constructionMutex()
{
    static Immortal<std::mutex> mutex;
    return *mutex;
}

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

std::string named(const basestationID& id)
{
    std::ostringstream text;
    text << '[' << basestationIDFormatter{id} << ']';
    return text.str();
}

constexpr kr_platform_t kPlatforms[]{KR_PLATFORM_PXI, KR_PLATFORM_USB};

} // namespace

std::ostream& operator<<(std::ostream& stream, const basestationIDFormatter& device)
{
    return stream << (device.id.platform == KR_PLATFORM_PXI ? "PXI" : "USB") << ',' << device.id.id;
}

class krsystem::Busy
{
public:
    explicit Busy(const krsystem& system) : m_lock{system.m_lock} {}
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    /// Inside a call of this thread that holds the lock already: an event handler's.
    bool nested() const { return m_lock.mutex()->depth() > 1; }

private:
    std::unique_lock<ReentrantLock> m_lock;
};

krsystem& krsystem::instance()
{
    if (krsystem* const system = existingInstance())
        return *system;
    const std::lock_guard lock{constructionMutex()};
    if (!theSystem) {
        const ScopeExit built{[] { systemBuiltHere = nullptr; }};
        theSystem = new krsystem;
    }
    return *theSystem;
}

krsystem* krsystem::existingInstance() noexcept
{
    if (krsystem* const system = theSystem)
        return system;
    return systemBuiltHere;
}

krsystem* krsystem::builtInstance()
{
    if (krsystem* const system = existingInstance())
        return system;
    const std::lock_guard lock{constructionMutex()};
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
    systemBuiltHere = this;
    here().info("KarvelonAPI version ", libraryVersionText());
    registerAllDrivers(m_usb);
    // What fails here is logged and looked at again by the next scan, or by the next call that
    // finds its slot empty; the devices that work are mapped, and the system is there for them.
    tolerate([this] { scanBS(); });
}

krsystem::~krsystem() = default;

basestation* krsystem::stationAt(int slot) const noexcept
{
    return isSlot(slot) ? m_slots[slot].station.load(std::memory_order_acquire) : nullptr;
}

basestation* krsystem::find(int slot)
{
    if (basestation* const station = stationAt(slot))
        return station;
    const Busy busy{*this};
    // A handler's call is answered from what its scan has done so far. A packet or log callback
    // may call while another thread maps or scans, which may go on to put another device into
    // this very slot or to lose the one that would fill it, and free it under the callback's call.
    if (!busy.nested() && !InApplicationCallback::here())
        tryToFill(slot);
    return stationAt(slot);
}

basestation& krsystem::getSlot(int slot)
{
    if (basestation* const station = find(slot))
        return *station;
    const Busy busy{*this};
    if (const std::optional<std::string> reason = whyEmpty(slot))
        fail(NO_SLOT, "no slot found at index ", slot, "; ", *reason);
    fail(NO_SLOT, "no slot found at index ", slot);
}

bool krsystem::detect(int slot)
{
    return find(slot) != nullptr;
}

bool krsystem::hasMappingAt(kr_platform_t platform, int slot) const
{
    return std::ranges::any_of(m_slotMappings, [&](const auto& mapping) {
        return mapping.first.platform == platform && mapping.second == slot;
    });
}

void krsystem::tryToFill(int slot)
{
    if (!isSlot(slot) || stationAt(slot))
        return;
    // The failures stay in m_listingFailures and m_unplaced, for the caller to name.
    Failures failures;
    for (const kr_platform_t platform : kPlatforms) {
        // A card takes the slot of its geographic address, which the failed scan may not have
        // read; a box comes only into the slot that its mapping names.
        const bool couldFill = platform == KR_PLATFORM_PXI || hasMappingAt(platform, slot);
        if (!m_listingFailures.contains(platform) || !couldFill)
            continue;
        std::vector<basestationID> found;
        list(platform, found, failures);
        // Those that were detected already are left as they are, and none is reported lost.
        for (const basestationID& id : found)
            NotifyDetected(id, failures);
    }

    std::vector<basestationID> failed;
    for (const auto& [id, failure] : m_unplaced)
        if (failure && m_slotMappings.at(id) == slot)
            failed.push_back(id);
    for (const basestationID& id : failed)
        if (!stationAt(slot) && m_unplaced.contains(id))
            place(id, failures);
}

std::optional<std::string> krsystem::whyEmpty(int slot) const
{
    if (!isSlot(slot))
        return std::nullopt;
    for (const auto& [id, failure] : m_unplaced)
        if (failure && m_slotMappings.at(id) == slot)
            return failure->text;
    if (const auto failure = m_listingFailures.find(KR_PLATFORM_PXI);
        failure != m_listingFailures.end())
        return failure->second.text;
    if (const auto failure = m_listingFailures.find(KR_PLATFORM_USB);
        failure != m_listingFailures.end() && hasMappingAt(KR_PLATFORM_USB, slot))
        return failure->second.text;
    // Either platform may be the one that could have filled it.
    std::optional<std::string> pxi = m_pxi.missingDriver();
    std::optional<std::string> usb =
        hasMappingAt(KR_PLATFORM_USB, slot) ? m_usb.missingDriver() : std::nullopt;
    if (pxi && usb)
        return *pxi + "; " + *usb;
    return pxi ? pxi : usb;
}

bool krsystem::isPresent(const basestationID& id) const
{
    return m_detectedDevices.contains(id) && !m_losing.contains(id);
}

bool krsystem::isSlotMapped(int slot) const
{
    return stationAt(slot) != nullptr;
}

std::optional<int> krsystem::tryGetSlotID(const basestationID& id) const
{
    // Under the lock, as no loss or move on another thread frees a basestation that it reads.
    const Busy busy{*this};
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (const basestation* const station = stationAt(slot))
            if ((station->id().platform & id.platform) != 0 && station->id().id == id.id)
                return slot;
    return std::nullopt;
}

int krsystem::getDeviceList(std::span<basestationID> list) const
{
    const Busy busy{*this};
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
    const Busy busy{*this};
    Failures failures;
    std::set<basestationID> waiting;
    for (const auto& [id, failure] : m_unplaced)
        waiting.insert(id);
    std::set<basestationID> unseen;
    for (const auto& [id, slot] : m_detectedDevices)
        unseen.insert(id);

    for (const kr_platform_t platform : kPlatforms) {
        std::vector<basestationID> found;
        // A platform that cannot tell has lost none of its devices.
        if (!list(platform, found, failures))
            std::erase_if(unseen, [&](const basestationID& id) { return id.platform == platform; });
        for (const basestationID& id : found) {
            NotifyDetected(id, failures);
            unseen.erase(id);
        }
    }
    for (const basestationID& id : unseen)
        NotifyLost(id);

    // Those found before are tried again, and a loss may have emptied the slot that one found in
    // this scan waits for. One that failed in this scan waits for the next.
    std::vector<basestationID> toPlace;
    for (const auto& [id, failure] : m_unplaced)
        if (waiting.contains(id) || (!failure && !stationAt(m_slotMappings.at(id))))
            toPlace.push_back(id);
    for (const basestationID& id : toPlace)
        if (m_unplaced.contains(id))
            place(id, failures);

    // The lines that the devices and platforms after it logged would hide its cause.
    if (!failures.empty())
        fail(failures.front().code, failures.front().text);
}

bool krsystem::list(kr_platform_t platform, std::vector<basestationID>& found, Failures& failures)
{
    basestationfactory& factory = getPlatform(platform);
    const std::uint64_t errorLines = errorLinesLogged();
    try {
        factory.Scan(found, *this);
        m_listingFailures.erase(platform);
        return true;
    } catch (const kr_exception& exception) {
        const Failure failure{exception.errorCode(), "the " + factory.getName() + " scan failed: " +
                                                         causeOf(exception, errorLines)};
        m_listingFailures.insert_or_assign(platform, failure);
        failures.push_back(failure);
        return false;
    }
}

krsystem::Failure krsystem::activationFailure(const basestationID& id,
                                              const kr_exception& exception,
                                              std::uint64_t errorLinesBefore)
{
    return {exception.errorCode(), "device " + named(id) + " could not be activated: " +
                                       causeOf(exception, errorLinesBefore)};
}

void krsystem::NotifyDetected(const basestationID& id, Failures& failures)
{
    if (m_detectedDevices.contains(id))
        return;
    here().info("New device detected. [", basestationIDFormatter{id}, "]");
    m_detectedDevices.emplace(id, kUnmapped);
    if (m_slotMappings.contains(id))
        place(id, failures);
    announce(KR_SYSTEM_EVENT_DETECTED, id);
}

void krsystem::place(const basestationID& id, Failures& failures)
{
    const auto device = m_detectedDevices.find(id);
    if (device == m_detectedDevices.end() || device->second != kUnmapped) {
        m_unplaced.erase(id);
        return;
    }
    const int slot = m_slotMappings.at(id);
    // A basestation that works, and may be recording, keeps its slot. mapBS() can still replace
    // it, and a scan places the device once the slot has been emptied.
    if (const basestation* const holder = stationAt(slot)) {
        here().warning("Device [", basestationIDFormatter{id}, "] stays unmapped: slot ", slot,
                       " holds ", named(holder->id()));
        m_unplaced.insert_or_assign(id, std::nullopt);
        return;
    }

    try {
        activate(slot, id);
    } catch (const kr_exception&) {
        // It stays detected; the cause stays the last error.
        if (const auto kept = m_unplaced.find(id); kept != m_unplaced.end() && kept->second)
            failures.push_back(*kept->second);
        here().warning("Device [", basestationIDFormatter{id},
                       "] could not be activated; the next scan tries again");
    }
}

bool krsystem::activate(int slot, const basestationID& id)
{
    const auto waiting = m_unplaced.find(id);
    const bool failedBefore = waiting != m_unplaced.end() && waiting->second;
    const std::uint64_t errorLines = errorLinesLogged();
    try {
        if (MapBaseStation(slot, id)) {
            m_unplaced.erase(id);
            return true;
        }
    } catch (const kr_exception& exception) {
        // A call to the slot, and the next scan, try the activation again.
        if (isPresent(id))
            m_unplaced.insert_or_assign(id, activationFailure(id, exception, errorLines));
        throw;
    }
    // A box that yields no basestation is left to mapBS(): trying it at every call or scan could
    // boot its firmware again each time. One whose activation failed is tried again all the same,
    // and stays so if it could not even be opened meanwhile: another handle may have had it for a
    // moment, such as checkFtdiDriver()'s.
    const bool yieldedNothing =
        isPresent(id) && m_detectedDevices.at(id) == kUnmapped && !stationAt(slot);
    if (failedBefore && yieldedNothing)
        m_unplaced.insert_or_assign(id, activationFailure(id, kr_exception{FAILED}, errorLines));
    else
        m_unplaced.erase(id);
    return false;
}

void krsystem::NotifyLost(const basestationID& id)
{
    const auto device = m_detectedDevices.find(id);
    // A handler's scan may have reported it lost already, or be inside its loss now.
    if (device == m_detectedDevices.end() || m_losing.contains(id))
        return;
    m_losing.insert(id);
    const ScopeExit lost{[&] { m_losing.erase(id); }};

    here().info("Device lost. [", basestationIDFormatter{id}, "]");
    if (const int slot = device->second; slot != kUnmapped)
        UnMapBaseStation(slot);
    else
        releaseTransport(id);
    if (m_detectedDevices.erase(id) == 0)
        return;
    m_unplaced.erase(id);
    announce(KR_SYSTEM_EVENT_LOST, id);
}

void krsystem::RegisterSlotMapping(const basestationID& id, int slot)
{
    // Before anything is remembered, or a basestation that may be recording is unmapped.
    if (!isSlot(slot))
        Origin{"krsystem::MapBaseStation"}.fail(WRONG_SLOT,
                                                "Slot number out of bound: value = ", slot);
    const Busy busy{*this};
    const auto remembered = m_slotMappings.find(id);
    const bool movedFromHere = remembered != m_slotMappings.end() && remembered->second != slot;
    m_slotMappings[id] = slot;

    // A handler may also lose the device while a slot is emptied for it.
    const auto failIfAbsent = [&] {
        if (isPresent(id))
            return;
        const std::optional<std::string> missing = m_usb.missingDriver();
        fail(FAILED, "No basestation with specified serial number found (SN = ", id.id, ")",
             missing ? "; " + *missing : "");
    };
    if (!isPresent(id) && id.platform == KR_PLATFORM_PXI)
        return;
    failIfAbsent();

    const int current = m_detectedDevices.at(id);
    // A handler of the box's move out of this very slot maps it back: the move's unmapping is
    // finished first, and the box mapped again, so that it is where its mapping says. Inside an
    // unmapping of the slot itself, the box leaves it as asked.
    const bool movingBack = current == slot && m_slots[slot].unmappingAnnounced && movedFromHere;
    if (current == slot && !movingBack)
        return;
    if (current == kUnmapped) {
        here().info("device [", basestationIDFormatter{id},
                    "] already detected. Allocating to slot ", slot);
    } else {
        if (!movingBack)
            here().info("device [", basestationIDFormatter{id},
                        "] already detected. Allocated to slot", current, ". Relocating to slot ",
                        slot);
        UnMapBaseStation(current);
        // Before the basestation in the slot is closed for it.
        failIfAbsent();
    }

    if (!activate(slot, id)) {
        failIfAbsent();
        // A handler of the unmapping may have mapped the box, or another device, itself.
        if (const std::optional<int> moved = tryGetSlotID(id); moved && *moved != slot)
            fail(FAILED, "device ", named(id), " was mapped to slot ", *moved, " meanwhile");
        if (const basestation* const holder = stationAt(slot))
            fail(FAILED, "slot ", slot, " was given to ", named(holder->id()), " meanwhile");
        throw kr_exception{FAILED};
    }
}

void krsystem::unRegisterSlotMapping(int slot)
{
    const Busy busy{*this};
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
    // An event handler may have filled the slot, mapped the device or lost it in the meantime.
    if (isSlotMapped(slot) || tryGetSlotID(id))
        return tryGetSlotID(id) == slot;
    if (!isPresent(id))
        return false;

    here().info("Allocate driver for device [", basestationIDFormatter{id}, "]");
    std::unique_ptr<basestation> station = CreateDevice(id);
    if (!station)
        return false;

    here().info("map basestation to slot ", slot);
    // A handler of the unmapping may have remembered another slot for the device and left it
    // unmapped: the slot that it is put into is the one remembered.
    m_slotMappings.insert_or_assign(id, slot);
    m_detectedDevices.at(id) = slot;
    station->setSlot(slot);
    m_slots[slot].station.store(station.get(), std::memory_order_release);
    m_slots[slot].owner = std::move(station);
    announce(KR_SYSTEM_EVENT_MAPPED, id);
    return true;
}

void krsystem::UnMapBaseStation(int slot)
{
    auto& [owner, station, unmappingAnnounced] = m_slots[slot];
    if (!owner)
        return;
    const basestationID id = owner->id();

    if (owner->isOpen()) {
        here().warning("Slot ", slot, " is taken by openended basestation. This will be closed");
        owner->closeRegardless();
    }

    // The handlers still find the basestation in its slot. One that unmaps it finishes this work.
    if (!std::exchange(unmappingAnnounced, true)) {
        here().info("Slot ", slot, " unmapped");
        announce(KR_SYSTEM_EVENT_UNMAPPED, id);
    }
    if (!std::exchange(unmappingAnnounced, false))
        return;

    // A handler's scan may have lost the device meanwhile.
    if (const auto device = m_detectedDevices.find(id); device != m_detectedDevices.end())
        device->second = kUnmapped;
    owner->closeRegardless();
    owner->setSlot(kUnmapped);
    station.store(nullptr, std::memory_order_release);
    owner.reset();
    releaseTransport(id);
}

std::uint64_t krsystem::registerEventHandler(const kr_systemeventcallbackObject& handler)
{
    const Busy busy{*this};
    const std::uint64_t token = ++lastRegistration;
    m_eventHandlers.push_back({token, &handler});
    here().info("System event handler registered");
    return token;
}

void krsystem::unregisterEventHandler(std::uint64_t token)
{
    const Busy busy{*this};
    std::erase_if(m_eventHandlers,
                  [&](const Registration& registration) { return registration.token == token; });
    here().info("System event handler removed");
}

void krsystem::announce(krsystemevent_t event, const basestationID& id)
{
    // A handler may destroy itself or others, and make new ones, also on another thread while a
    // call that it makes lets go of the lock. Those made meanwhile are not told this event, even
    // one that takes the memory of a destroyed one; those destroyed meanwhile are not told it.
    if (m_eventHandlers.empty())
        return;
    const std::uint64_t last = m_eventHandlers.back().token;
    for (std::uint64_t told = 0;;) {
        const auto next = std::ranges::upper_bound(m_eventHandlers, told, {}, &Registration::token);
        if (next == m_eventHandlers.end() || next->token > last)
            return;
        told = next->token;
        next->handler->deliver(event, id);
    }
}

} // namespace Karvelonite
