#pragma once

#include "sim/basestation/pxicard.h"
#include "sim/basestation/usbbox.h"
#include "tests/support/system.h"

#include <array>
#include <memory>
#include <vector>

namespace Karvelonite::test {

enum class Platform
{
    usb,
    pxi,
};

void PrintTo(Platform platform, std::ostream* stream);

/// One simulated basestation in a slot, for tests of what is plugged into it:
///
///     attachBasestation();
///     auto& headstage = plug<sim::Headstage>(1);
///     ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
///     record(10ms);
class Rig : public SystemTest
{
protected:
    static constexpr int slot = 2;
    static constexpr int kBoxSerialNumber = 1234;

    /// Puts the basestation into `slot`, not opened yet.
    void attachBasestation(Platform platform = Platform::usb);
    /// Only plugs a box in, for a test that changes it before it is mapped.
    sim::UsbBox& attachBox();
    /// Only seats a card, which the first export finds and puts into `slot`.
    sim::PxiCard& attachCard(sim::PxiCard::Board board = sim::PxiCard::Board::multiprobe);

    /// Counted from 1.
    sim::Port& port(int number) { return *m_ports.at(number - 1); }
    /// The basestation's registers and stream.
    sim::Device& device() { return *m_device; }
    sim::UsbBox& box() { return dynamic_cast<sim::UsbBox&>(device()); }
    sim::PxiCard& card() { return dynamic_cast<sim::PxiCard&>(device()); }

    /// Makes a headstage from `arguments` and plugs it in. It outlives being unplugged.
    template <typename Board, typename... Arguments>
    Board& plug(int portNumber, Arguments&&... arguments)
    {
        const auto board = std::make_shared<Board>(std::forward<Arguments>(arguments)...);
        m_boards.push_back(board);
        return port(portNumber).plug(board);
    }

    /// Arms, triggers and lets time pass. The last few packets wait in a buffer that is not full.
    void record(sim::Time duration);

private:
    sim::Device* m_device = nullptr;
    std::vector<sim::Port*> m_ports;
    std::vector<std::shared_ptr<sim::Headstage>> m_boards;
};

inline constexpr std::array kPlatforms{Platform::usb, Platform::pxi};

/// A Rig whose basestation is attached already:
///
///     class Imu : public EveryPlatform {};
///     INSTANTIATE_TEST_SUITE_P(On, Imu, ValuesIn(kPlatforms), PrintToStringParamName());
class EveryPlatform : public Rig, public WithParamInterface<Platform>
{
protected:
    EveryPlatform() { attachBasestation(GetParam()); }
};

} // namespace Karvelonite::test
