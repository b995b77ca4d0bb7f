#pragma once

#include "core/error.h"
#include "core/reentrantlock.h"
#include "system/platformpxi.h"
#include "system/platformusb.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>

namespace Karvelonite {

class kr_systemeventcallbackObject;

/// The root of the library's state: the devices that scans have found, the slots that hold their
/// drivers, and who is told when either changes.
///
/// A slot that holds a basestation is found without a lock. Everything else happens under one
/// lock, which a thread may take again from inside an event handler: a call that finds its slot
/// empty and tries to fill it, the scans, the mappings, and the lists of devices and handlers. The
/// lock is let go of while a call waits for a stream thread, to stop its stream or to change its
/// callbacks, since that thread's callbacks may call in; whatever has changed meanwhile is looked
/// at anew. A callback's call fills no slot, so that no scan or mapping frees what it still uses.
/// The calls that empty a slot (a loss, unmapBS, mapBS into a taken slot) still rely on the
/// application to keep the slot's other users away.
class krsystem
{
public:
    static constexpr int kSlotCount = 32;

    /// Builds the system on first use, which scans both platforms. What fails in that scan does
    /// not stop the build: see getSlot(). If anything else fails, the next call tries again.
    static krsystem& instance();
    /// Null while it is not built.
    static krsystem* existingInstance() noexcept;
    /// As existingInstance(), once a build on another thread has finished.
    static krsystem* builtInstance();
    /// Frees the system, unless a basestation is still mapped: its stream may be running.
    static void discardIfIdle() noexcept;

    ~krsystem();

    /// An empty slot may be waiting for a device that failed in an earlier scan: what could fill
    /// it is tried again first (see tryToFill()), and the failure is named if it persists.
    basestation& getSlot(int slot);
    /// As getSlot() finds it.
    bool detect(int slot);
    bool isSlotMapped(int slot) const;
    std::optional<int> tryGetSlotID(const basestationID& id) const;
    /// Returns the number of entries filled.
    int getDeviceList(std::span<basestationID> list) const;

    /// Fails as the first platform or device that failed, once every other one is seen to, and with
    /// that failure's text as the last error.
    void scanBS();
    /// Maps the device now if it is there, replacing what its slot holds, and whenever a scan finds
    /// it anew with its slot empty.
    void RegisterSlotMapping(const basestationID& id, int slot);
    void unRegisterSlotMapping(int slot);

    /// Returns the token that unregisters it: never that of another handler, of this system or of
    /// any other, even at the same address.
    std::uint64_t registerEventHandler(const kr_systemeventcallbackObject& handler);
    void unregisterEventHandler(std::uint64_t token);

private:
    static constexpr int kUnmapped = -1;

    struct Slot
    {
        /// Changed under the lock only.
        std::unique_ptr<basestation> owner;
        /// What a call without the lock sees: nothing, or the whole basestation.
        std::atomic<basestation*> station = nullptr;
        bool unmappingAnnounced = false;
    };

    struct Failure
    {
        KR_ErrorCode code;
        /// What failed, and the cause that its log line told.
        std::string text;
    };
    /// What one scan did not manage, in the order in which it happened.
    using Failures = std::vector<Failure>;

    /// The system's lock, held for one call; a call that a handler makes inside it is nested.
    class Busy;

    krsystem();

    basestation* stationAt(int slot) const noexcept;
    /// The slot's basestation, once an empty slot has been tried to fill; null if it stays empty.
    basestation* find(int slot);
    /// Once, and without touching what the slots hold: lists again a platform that failed to list
    /// what could come into the slot, and activates again a device whose activation failed there.
    void tryToFill(int slot);
    /// Why the slot is empty, as far as the scans know.
    std::optional<std::string> whyEmpty(int slot) const;
    bool hasMappingAt(kr_platform_t platform, int slot) const;
    /// Detected, and not being lost: a device that may be mapped.
    bool isPresent(const basestationID& id) const;
    /// False if the platform could not tell; `found` then holds what it could.
    bool list(kr_platform_t platform, std::vector<basestationID>& found, Failures& failures);
    basestationfactory& getPlatform(kr_platform_t platform);
    std::unique_ptr<basestation> CreateDevice(const basestationID& id);
    /// In the handler of the failure.
    static Failure activationFailure(const basestationID& id, const kr_exception& exception,
                                     std::uint64_t errorLinesBefore);
    void NotifyDetected(const basestationID& id, Failures& failures);
    void NotifyLost(const basestationID& id);
    /// Puts a detected, unmapped device into the slot of its mapping if that slot is empty;
    /// otherwise, or if its activation throws, it waits in m_unplaced. One whose activation yields
    /// nothing (a box without a driver, or that does not open) waits for mapBS(), unless its
    /// activation had failed before (see activate()).
    void place(const basestationID& id, Failures& failures);
    /// Maps a detected, unmapped device into `slot` through MapBaseStation(), and keeps in
    /// m_unplaced what is to be tried again: a device whose activation throws, which rethrows, and
    /// one that failed before and now yields nothing. False if it was not mapped.
    bool activate(int slot, const basestationID& id);
    /// Empties the slot first. False if the device could not be activated.
    bool MapBaseStation(int slot, const basestationID& id);
    /// Always finishes, whatever has become of the device.
    void UnMapBaseStation(int slot);
    void announce(krsystemevent_t event, const basestationID& id);

    platform_PXI m_pxi;
    platform_USB m_usb;
    std::array<Slot, kSlotCount> m_slots;
    std::map<basestationID, int> m_detectedDevices; ///< with their slots, or kUnmapped
    std::map<basestationID, int> m_slotMappings;
    /// Detected devices that a scan could not put into the slot of their mapping, with the cause
    /// if their activation failed; none if the slot held another basestation.
    std::map<basestationID, std::optional<Failure>> m_unplaced;
    /// The platforms whose latest listing failed, or left cards unread.
    std::map<kr_platform_t, Failure> m_listingFailures;
    struct Registration
    {
        std::uint64_t token;
        const kr_systemeventcallbackObject* handler;
    };
    /// In the order of registration, which is that of their tokens.
    std::vector<Registration> m_eventHandlers;
    /// Those whose loss is being reported, which a handler's scan leaves to it.
    std::set<basestationID> m_losing;

    /// Let go of while a basestation's stream stops: its callbacks may call in.
    mutable ReentrantLock m_lock;
};

} // namespace Karvelonite
