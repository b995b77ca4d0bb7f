#pragma once

#include "sim/core/violation.h"
#include "sim/drivers/device.h"
#include "sim/drivers/faults.h"

#include <map>
#include <memory>

namespace sim {

/// Anything that a driver has handed out a handle to.
struct DriverObject
{
    virtual ~DriverObject() = default;
};

/// The machine behind the simulated D3XX and FpgaManager functions. There is one at a time.
///
///     auto& box = computer.attach<UsbBox>("1234");
///     computer.faults.failAt(3);
class Computer final : TimeFollower
{
public:
    Computer();
    Computer(const Computer&) = delete;
    Computer& operator=(const Computer&) = delete;
    ~Computer();

    /// Builds a UsbDevice or a PciDevice, plugged in. It lasts as long as the computer.
    template <typename Model, typename... Arguments>
    Model& attach(Arguments&&... arguments)
    {
        auto device = std::make_unique<Model>(std::forward<Arguments>(arguments)...);
        Model& model = *device;
        const std::lock_guard lock{m_mutex};
        m_devices.push_back(std::move(device));
        return model;
    }

    /// Handles, objects and overlapped records that the drivers have not been given back.
    std::size_t openHandles() const;

    Faults faults;

    // The rest is for the drivers.

    static Computer& current();
    /// Has `setUp` make the computer when a driver first needs one.
    static void makeOnDemand(void (*setUp)());

    template <typename Kind>
    std::vector<Kind*> pluggedDevices() const
    {
        const std::lock_guard lock{m_mutex};
        std::vector<Kind*> devices;
        for (const auto& device : m_devices)
            if (auto* match = dynamic_cast<Kind*>(device.get()); match && match->isPlugged())
                devices.push_back(match);
        return devices;
    }

    /// No handle is ever used twice.
    void* issue(std::shared_ptr<DriverObject> object);
    void revoke(void* handle);

    /// Null, and a violation, for a handle that is stale or of another kind.
    template <typename Kind>
    std::shared_ptr<Kind> find(void* handle, std::string_view function) const
    {
        auto object = std::dynamic_pointer_cast<Kind>(findAny(handle));
        if (!object)
            violation(function, " was given an invalid handle");
        return object;
    }

private:
    void catchUp() override;
    Device* deviceAt(std::size_t index) const;
    std::shared_ptr<DriverObject> findAny(void* handle) const;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::map<void*, std::shared_ptr<DriverObject>> m_objects;
    std::uintptr_t m_lastHandle = 0;
};

} // namespace sim
