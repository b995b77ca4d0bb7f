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

    /// Builds the system on first use, which scans both platforms. A device that fails in that
    /// scan does not stop the build; if anything else fails, the next call tries again.
    static krsystem& instance();
    /// Null while it is not built.
    static krsystem* existingInstance() noexcept;
    /// Frees the system, unless a basestation is still mapped: its stream may be running.
    static void discardIfIdle() noexcept;

    ~krsystem();

    basestation& getSlot(int slot) const;
    bool isSlotMapped(int slot) const;
    std::optional<int> tryGetSlotID(const basestationID& id) const;
    /// Returns the number of entries filled.
    int getDeviceList(std::span<basestationID> list) const;

    /// Reports the first failure of a platform or a device, once every other one is seen to.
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

    krsystem();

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
    std::vector<kr_systemeventcallbackObject*> m_eventHandlers;
};

} // namespace Karvelonite
