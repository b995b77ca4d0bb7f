/*
 * Attaches a simulated USB box or PXI card and keeps pointers to it and its ports, through which
 * the rest of the class reaches them. A box is mapped to the slot by its serial number, while a
 * card already sits in the slot and takes a scan to be found.
 */
#include "tests/support/rig.h"

namespace Karvelonite::test {

void PrintTo(Platform platform, std::ostream* stream)
{
    *stream << (platform == Platform::usb ? "usb" : "pxi");
}

void Rig::attachBasestation(Platform platform)
{
    if (platform == Platform::usb) {
        attachBox();
        // A failed ASSERT_EQ leaves only this function; the caller goes on.
        ASSERT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);
    } else {
        attachCard();
        ASSERT_EQ(scanBS(), SUCCESS);
    }
}

sim::UsbBox& Rig::attachBox()
{
    auto& attached = computer.attach<sim::UsbBox>(std::to_string(kBoxSerialNumber));
    m_device = &attached;
    m_ports = {&attached.port(1), &attached.port(2)};
    return attached;
}

sim::PxiCard& Rig::attachCard(sim::PxiCard::Board board)
{
    auto& attached = computer.attach<sim::PxiCard>(0, slot, board);
    m_device = &attached;
    m_ports = {&attached.port(1), &attached.port(2), &attached.port(3), &attached.port(4)};
    return attached;
}

void Rig::record(sim::Time duration)
{
    ASSERT_EQ(arm(slot), SUCCESS);
    ASSERT_EQ(setSWTrigger(slot), SUCCESS);
    clock.advance(duration);
}

} // namespace Karvelonite::test
