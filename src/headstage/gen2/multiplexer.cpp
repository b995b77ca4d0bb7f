/*
 * Lets a flex use the port's bus as if it were alone on it. Each transfer through a DockBus builds
 * a FlexSelectionGuard, which selects the dock, hands the call to the port's bus and deselects
 * when the statement ends. What deselecting does is up to the headstage's deselectFlex(), which
 * may do nothing. busOfTakenDock() makes such a bus and returns it only if the dock counts as
 * taken.
 */
#include "headstage/gen2/multiplexer.h"

#include "core/scopeexit.h"
#include "core/wait.h"
#include "device/bscport.h"

namespace Karvelonite {
namespace {

/// Connects a dock for a scope, and leads to the port's bus.
class FlexSelectionGuard
{
public:
    // A constructor that throws gets no destructor call, so without the scope guard a failed
    // selectFlex() would never be undone.
    FlexSelectionGuard(muxedheadstage& owner, int dock) : m_owner(owner)
    {
        // A selection that fails may have switched some of its pins.
        const ScopeFailure undo{[this] { deselect(); }};
        owner.selectFlex(dock);
    }
    FlexSelectionGuard(const FlexSelectionGuard&) = delete;
    FlexSelectionGuard& operator=(const FlexSelectionGuard&) = delete;
    ~FlexSelectionGuard() { deselect(); }

    i2cbus* operator->() const { return m_owner.getPort().bus().get(); }

private:
    // Also runs while another exception unwinds the stack, and is noexcept, so an error that got
    // out of here would end the program.
    void deselect() noexcept
    {
        restoreWithRetries(Origin{"FlexSelectionGuard::~FlexSelectionGuard"},
                           "Failed to reset I2C multiplexer", [this] { m_owner.deselectFlex(); });
    }

    muxedheadstage& m_owner;
};

/// The port's bus as one dock sees it.
class DockBus final : public i2cbus
{
public:
    DockBus(muxedheadstage& owner, int dock) : m_owner(owner), m_dock(dock) {}

    using i2cbus::Read;
    using i2cbus::Write;

    void reset() override {}
    bool detectDevice(std::uint8_t device) override { return selected()->detectDevice(device); }

    std::uint8_t Read(std::uint8_t device, std::uint8_t reg) override
    {
        return selected()->Read(device, reg);
    }
    std::size_t Read(std::uint8_t device, std::uint8_t reg, Bytes data) override
    {
        return selected()->Read(device, reg, data);
    }

    void Write(std::uint8_t device, std::uint8_t reg, std::uint8_t value) override
    {
        selected()->Write(device, reg, value);
    }
    std::size_t Write(std::uint8_t device, std::uint8_t reg, ConstBytes data) override
    {
        return selected()->Write(device, reg, data);
    }

    void setClockSpeed(std::uint32_t hertz) override { selected()->setClockSpeed(hertz); }
    std::uint32_t getClockSpeed() override { return selected()->getClockSpeed(); }

private:
    /// Lasts until the end of the statement that asks for it.
    FlexSelectionGuard selected() const { return {m_owner, m_dock}; }

    // A plain reference: the headstage has to outlive this bus, however many shared pointers hold
    // it.
    muxedheadstage& m_owner;
    int m_dock;
};

} // namespace

std::shared_ptr<i2cbus> muxedflex::busOfTakenDock(const Origin& caller, muxedheadstage& parent,
                                                  int dock)
{
    auto bus = std::make_shared<DockBus>(parent, dock);
    if (parent.getPort().isEmulated() || detectFlexEeprom(caller, {bus, kEepromAddress}, dock))
        return bus;
    return nullptr;
}

} // namespace Karvelonite
