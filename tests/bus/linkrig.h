#pragma once

#include "bus/gmsllink.h"
#include "sim/link/port.h"
#include "tests/support/fixture.h"
#include "tests/support/simio.h"

#include <memory>
#include <vector>

namespace Karvelonite::test {

using ByteVector = std::vector<std::uint8_t>;

inline sim::Frame writeFrame(std::uint8_t device, std::uint8_t reg, ByteVector data)
{
    return {device, reg, std::move(data), 0};
}

inline sim::Frame readFrame(std::uint8_t device, std::uint8_t reg, std::size_t count = 1)
{
    return {device, reg, {}, count};
}

/// A powered port with a bare headstage on its cable, and the link driver on its UART.
class LinkRig : public SimTest
{
protected:
    static constexpr std::uint32_t kUart = 0x7101'0000;

    LinkRig()
    {
        port.setSupply(4.5);
        port.enableDeserializer(true);
    }

    std::shared_ptr<SimIO> io = std::make_shared<SimIO>();
    sim::Port port{io->registers, 1};
    sim::Headstage& headstage = port.plug(std::make_shared<sim::Headstage>());

    drv_GMSL_max927x_link link{std::make_shared<drv_uart_blockram>(io, kUart)};
    std::shared_ptr<GMSL_controlchannel> bus = link.channel();
};

/// The same with the control link up, so that the chips on the headstage answer.
class AwakeLinkRig : public LinkRig
{
protected:
    void SetUp() override { ASSERT_TRUE(link.WakeSerializer(true)); }
};

} // namespace Karvelonite::test
