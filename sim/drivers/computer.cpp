/*
 * Keeps the table that leads from driver handles to their objects, and passes each advance of
 * virtual time on to the devices. The constructor makes itself the current computer and the time
 * follower; the destructor stops following time before it revokes what is left. One mutex guards
 * both tables, but it is released before a device catches up or a revoked object ends.
 */
#include "sim/drivers/computer.h"

namespace sim {
namespace {

constinit std::atomic<Computer*> currentComputer = nullptr;
void (*setUpComputer)() = nullptr;

} // namespace

Computer::Computer()
{
    currentComputer = this;
    setTimeFollower(this);
}

Computer::~Computer()
{
    setTimeFollower(nullptr);
    while (!m_objects.empty())
        revoke(m_objects.begin()->first);
    currentComputer = nullptr;
}

Computer& Computer::current()
{
    // The initializer of a static runs once, even if several threads arrive together, so
    // setUpComputer is called once at most.
    [[maybe_unused]] static const bool isSetUp = setUpComputer && (setUpComputer(), true);
    return *currentComputer;
}

void Computer::makeOnDemand(void (*setUp)())
{
    setUpComputer = setUp;
}

std::size_t Computer::openHandles() const
{
    const std::lock_guard lock{m_mutex};
    return m_objects.size();
}

void* Computer::issue(std::shared_ptr<DriverObject> object)
{
    const std::lock_guard lock{m_mutex};
    // Counting up before use makes the first handle 1, so null is not issued.
    void* handle = reinterpret_cast<void*>(++m_lastHandle); // NOLINT(performance-no-int-to-ptr)
    m_objects.emplace(handle, std::move(object));
    return handle;
}

void Computer::revoke(void* handle)
{
    // The object ends outside the lock, for it may wait for a thread that makes driver calls.
    const std::shared_ptr<DriverObject> object = findAny(handle);
    const std::lock_guard lock{m_mutex};
    m_objects.erase(handle);
}

std::shared_ptr<DriverObject> Computer::findAny(void* handle) const
{
    const std::lock_guard lock{m_mutex};
    const auto entry = m_objects.find(handle);
    return entry == m_objects.end() ? nullptr : entry->second;
}

void Computer::catchUp()
{
    // A packet callback that sleeps would wait for itself.
    if (Faults::isStreamThread())
        return;
    for (std::size_t i = 0; Device* device = deviceAt(i); ++i)
        device->catchUp();
}

Device* Computer::deviceAt(std::size_t index) const
{
    const std::lock_guard lock{m_mutex};
    return index < m_devices.size() ? m_devices[index].get() : nullptr;
}

} // namespace sim
