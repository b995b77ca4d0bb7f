#include "tests/support/rig.h"

namespace Karvelonite::test {

void PrintTo(Platform platform, std::ostream* stream)
{
    *stream << (platform == Platform::usb ? "usb" : "pxi");
}

void Rig::attachBasestation(Platform platform)
{
    ASSERT_EQ(platform, Platform::usb);
    attachBox();
    ASSERT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);
}

sim::UsbBox& Rig::attachBox()
{
    auto& attached = computer.attach<sim::UsbBox>(std::to_string(kBoxSerialNumber));
    m_device = &attached;
    m_ports = {&attached.port(1), &attached.port(2)};
    return attached;
}

void Rig::record(sim::Time duration)
{
    ASSERT_EQ(arm(slot), SUCCESS);
    ASSERT_EQ(setSWTrigger(slot), SUCCESS);
    clock.advance(duration);
}

} // namespace Karvelonite::test
