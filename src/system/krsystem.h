#pragma once

#include "system/platformpxi.h"
#include "system/platformusb.h"

#include <array>
#include <map>
#include <optional>
#include <span>

namespace Karvelonite {

class kr_systemeventcallbackObject;

/// The root of the library's state: the devices that scans have found, the slots that hold their
/// drivers, and who is told when either changes. It has no lock; only its construction is guarded.
class krsystem
{
public:
    static constexpr int kSlotCount = 32;

    /// Builds the system on first use, which scans both platforms. What fails in that scan does
    /// not stop the build: see getSlot(). If anything else fails, the next call tries again.
    static krsystem& instance();
    /// Null while it is not built.
    static krsystem* existingInstance() noexcept;
    /// Frees the system, unless a basestation is still mapped: its stream may be running.
    static void discardIfIdle() noexcept;

    ~krsystem();

    /// An empty slot may be waiting for a device that failed in an earlier scan: the platforms
    /// where something failed are scanned again first, and the failure is named if it persists.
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
    /// Maps the device now if it is there, and whenever it appears again.
    void RegisterSlotMapping(const basestationID& id, int slot);
    void unRegisterSlotMapping(int slot);

    void registerEventHandler(kr_systemeventcallbackObject& handler);
    void unregisterEventHandler(kr_systemeventcallbackObject& handler);

private:
    static constexpr int kUnmapped = -1;

    struct Slot
    {
        std::unique_ptr<basestation> station;
        bool unmappingAnnounced = false;
    };

    struct ScanFailure
    {
        kr_platform_t platform;
        /// The device whose activation failed; none if the platform's scan did.
        std::optional<basestationID> device;
        KR_ErrorCode code;
        /// What failed, and the cause that its log line told.
        std::string text;
    };

    krsystem();

    /// What failed is kept in m_failures. `platforms` is a set of kr_platform_t bits.
    void scan(int platforms);
    /// Once, if an earlier scan left something undone that could fill the slot.
    void scanAgainWhereFailed(int slot);
    bool couldFill(const ScanFailure& failure, int slot) const;
    basestationfactory& getPlatform(kr_platform_t platform);
    std::unique_ptr<basestation> CreateDevice(const basestationID& id);
    void NotifyDetected(const basestationID& id);
    void NotifyLost(const basestationID& id);
    /// False if the device could not be activated.
    bool MapBaseStation(int slot, const basestationID& id);
    /// Always finishes, whatever has become of the device.
    void UnMapBaseStation(int slot);
    void announce(krsystemevent_t event, const basestationID& id);

    platform_PXI m_pxi;
    platform_USB m_usb;
    std::array<Slot, kSlotCount> m_slots;
    std::map<basestationID, int> m_detectedDevices; ///< with their slots, or kUnmapped
    std::map<basestationID, int> m_slotMappings;
    /// Those of each platform's latest scan, in the order in which they happened.
    std::vector<ScanFailure> m_failures;
    std::vector<kr_systemeventcallbackObject*> m_eventHandlers;
};

} // namespace Karvelonite
