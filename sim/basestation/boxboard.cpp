/*
 * Connects the chips on the box's I2C bus to the two ports. Host writes to the switch expander or
 * the supply DAC end in drivePorts(), which sets both ports anew from the chips' present state. In
 * the other direction, the monitor inputs are functions that ask the ports for supply and cable
 * when they are evaluated. The ports must outlive the board, which keeps pointers to them.
 */
#include "sim/basestation/boxboard.h"

#include "sim/core/violation.h"

#include <bit>

namespace sim {
namespace {

constexpr std::uint8_t kWriteAndUpdate = 0x3;

constexpr int kCoaxPins = 0;
constexpr int kSidePins = 2;
constexpr int kRegulatorPins = 4;
constexpr int kDeserializerPins = 6;

constexpr double kPullUpVolts = 2.5;
constexpr double kPulledDownVolts = 1.2;

} // namespace

void Ad5694r::write(ConstBytes message)
{
    // An empty message or a lone zero byte changes nothing, not even the channel chosen for
    // reading.
    const bool isNoOperation = message.empty() || (message.size() == 1 && message[0] == 0);
    if (isNoOperation)
        return;
    const unsigned channels = message[0] & 0x0F;
    // One byte only selects the channel to read; three also set its code. 0x34 0x80 0x00 puts
    // 0x8000 into channel 2. Exactly one channel bit is required, as it becomes the index into
    // codes.
    if (message[0] >> 4 != kWriteAndUpdate || !std::has_single_bit(channels) ||
        (message.size() != 1 && message.size() != 3)) {
        violation("AD5694R: command ", hex(message[0]), " of ", message.size(), " bytes");
        return;
    }

    m_channel = std::countr_zero(channels);
    if (message.size() == 3) {
        codes[m_channel] = static_cast<std::uint16_t>(message[1] << 8 | message[2]);
        onChange();
    }
}

void Ad5694r::read(Bytes message)
{
    // High byte first; a longer read repeats the same channel.
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<std::uint8_t>(codes[m_channel] >> (i % 2 == 0 ? 8 : 0));
}

BoxBoard::BoxBoard(Port& first, Port& second) : m_ports{&first, &second}
{
    chips.attach(0x3A, monitors[0]);
    chips.attach(0x3E, monitors[1]);
    chips.attach(0x6A, monitors[2]);
    chips.attach(0x40, m_straps);
    chips.attach(0x42, m_switches);
    chips.attach(0x18, m_supplyDac);
    eeprom.attachTo(chips, 0xA0);

    setVersion(4);
    wireMonitors();
    // Set last, and not called here: the ports keep their state until the first change of a switch
    // or code.
    m_switches.outputs.onChange = [this](std::uint8_t) { drivePorts(); };
    m_supplyDac.onChange = [this] { drivePorts(); };
}

void BoxBoard::wireMonitors()
{
    monitors[0].inputs[7] = [this] { return mainVolts / 12; };
    monitors[2].inputs[3] = [] { return kPullUpVolts / 2; };
    for (std::size_t index = 0; index < m_ports.size(); ++index) {
        const Port* const port = m_ports[index];
        // Copies the port and side into the function it returns, which outlives this call. A cable
        // pulls down the line of its own side only.
        const auto sideband = [port](Side side) {
            return [=] { return port->cable() == side ? kPulledDownVolts : kPullUpVolts; };
        };
        monitors[2].inputs[index] = [port] { return port->supplyVolts() / 5.99; };
        monitors[2].inputs[4 + 2 * index] = sideband(Side::a);
        monitors[2].inputs[5 + 2 * index] = sideband(Side::b);
    }
}

void BoxBoard::drivePorts()
{
    for (int index = 0; index < 2; ++index) {
        // Each function has a pair of neighbouring pins, the first for port 0: its regulator is
        // pin 4, that of port 1 is pin 5.
        const auto high = [&](int pins) { return m_switches.outputs.high(pins + index); };
        Port& port = *m_ports[index];
        port.selectSide(high(kSidePins) ? Side::b : Side::a);
        // A higher code lowers the supply: 0 gives 5 V, 20000 gives 3.85 V.
        port.setSupply(high(kRegulatorPins) ? 5.0 - supplyCode(index) * 57.5e-6 : 0);
        // The cables are twisted pairs; in coax mode the deserializer is of no use.
        port.enableDeserializer(high(kDeserializerPins) && !high(kCoaxPins));
    }
}

} // namespace sim
