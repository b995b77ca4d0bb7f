/*
 * Models the register side of two boards that share ports, flash, boot and session logic. The host
 * sends a fixed command sequence to boot, upon which the version registers change from the
 * recovery image to `firmware`. It then arms a session with a handshake before each session write.
 * The derived boards add their supply registers, which they translate into voltages at the ports.
 * onSession and onHang must be set before the host can trigger them, as calling an empty function
 * throws.
 */
#include "sim/basestation/connectboard.h"

#include "sim/core/violation.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint32_t kName = 0x4000'0000;
constexpr std::uint32_t kVersion = 0x4000'0020;
constexpr std::uint32_t kLegacyVersion = 0x4000'00FC;
constexpr std::uint32_t kSwitches = 0x4000'0100;
constexpr std::uint32_t kHandshake = 0x4000'0104;
constexpr std::uint32_t kSession = 0x4000'0110;
constexpr std::uint32_t kDac = 0x4000'0200;
constexpr std::uint32_t kTemperature = 0x4000'1200;
constexpr std::uint32_t kSpi = 0x4000'2060;
constexpr std::uint32_t kBootFifo = 0x4000'3100;
constexpr std::uint32_t kBootControl = 0x4000'310C;
constexpr std::uint32_t kIic = 0x4000'4000;
constexpr std::uint32_t kEmulation = 0x6000'0020;
constexpr std::uint32_t kPortCount = 0x6000'0024;
constexpr std::uint32_t kEmulatorSyncPattern = 0x6000'0028;

constexpr std::uint32_t kClearBootFifo = 0x1C;
constexpr std::uint32_t kSendBootFifo = 0x01;
// The boot commands must match these words exactly, in this order and with none added.
constexpr std::array<std::uint32_t, 8> kBootFromImage{0xFFFF'FFFF, 0xAA99'5566, 0x2000'0000,
                                                      0x3002'0001, 0x0000'4000, 0x3000'8001,
                                                      0x0000'000F, 0x2000'0000};
constexpr Time kRecoveryTime = 28s;

constexpr int kPorts = 4;

} // namespace

ConnectBoard::ConnectBoard(RegisterMap& registers, Firmware image, std::uint32_t portCount,
                           int idsPerPort)
    : firmware(std::move(image)),
      portCountRegister(portCount),
      m_idsPerPort(idsPerPort),
      m_running{"Recovery image of the board", 0x0001'0007}
{
    // Four ports exist on both boards, whatever the port count register says. A deque keeps its
    // elements in place as it grows, so references to a port stay valid.
    for (int index = 0; index < kPorts; ++index)
        m_ports.emplace_back(registers, index).enableDeserializer(true);

    registers.map(kTemperature, [this] { return temperatureRegister; });
    registers.map(kSpi, AxiQspi::kBytes, m_spi);
    registers.map(kEmulation, m_emulation);
    registers.map(kPortCount, [this] { return portCountRegister; });
    mapBoot(registers);
    mapHandshake(registers);
}

void ConnectBoard::mapBoot(RegisterMap& registers)
{
    registers.mapText(kName, m_running.name);
    // The version appears at one of two addresses, and the other reads 0. The flag is looked at on
    // each read, so it may be changed at any time.
    registers.map(kVersion, [this] { return hasLegacyVersionRegister ? 0 : m_running.version; });
    registers.map(kLegacyVersion,
                  [this] { return hasLegacyVersionRegister ? m_running.version : 0; });

    registers.map(kBootFifo, {}, [this](std::uint32_t word) { m_bootCommands.push_back(word); });
    registers.map(
        kBootControl, [] { return 0u; },
        [this](std::uint32_t value) {
            // Boots only if the collected words are right. Clearing is the one other value
            // allowed; a wrong sequence or an unknown value is a violation.
            if (value == kSendBootFifo && std::ranges::equal(m_bootCommands, kBootFromImage))
                boot();
            else if (value != kClearBootFifo)
                violation("configuration port: ", hex(value), " after wrong commands");
            // Every write to the control register empties the queue, so each boot needs the full
            // sequence again.
            m_bootCommands.clear();
        });
}

void ConnectBoard::mapHandshake(RegisterMap& registers)
{
    // Writing 1 makes the board ready, and any other value takes that back.
    registers.map(
        kHandshake, [this] { return std::uint32_t{m_ready}; },
        [this](std::uint32_t value) { m_ready = value == 1; });
    registers.map(kSession, {}, [this](std::uint32_t value) {
        if (!m_ready || value > 15)
            violation("session ", value, m_ready ? "" : " without a handshake");
        // A handshake is good for one session write, including the write of 0 that disarms.
        m_ready = false;
        m_session = value;
        // Comes after the assignment, so that the handler reads the new session.
        onSession();
    });
}

void ConnectBoard::boot()
{
    // Counts failed boots too.
    ++m_boots;
    for (Port& each : m_ports)
        each.resetLogic();
    if (imageIsCorrupt) {
        // Set before onHang(), so that isRecovering() already holds inside the handler. m_running
        // stays as it was: after a failed first boot the version is still that of the recovery
        // image.
        m_recoveredAt = now() + kRecoveryTime;
        onHang();
    } else {
        // A copy, so later changes to `firmware` show only after the next boot.
        m_running = firmware;
    }
}

std::vector<Lane> ConnectBoard::lanes() const
{
    std::vector<Lane> all;
    for (const Port& each : m_ports)
        for (Lane& lane : each.lanes(m_idsPerPort))
            all.push_back(std::move(lane));
    return all;
}

MultiprobeBoard::MultiprobeBoard(RegisterMap& registers)
    : ConnectBoard(registers, {"KarveLonite MPXC", 0x0302'00BF}, 4, 4)
{
    // Either register sets all four ports again, so the host may write the rail and the DAC in any
    // order. `width` holds the bits that the register knows.
    const auto mapSupply = [&](std::uint32_t address, std::uint32_t& word, std::uint32_t width) {
        registers.map(
            address, [&word] { return word; },
            [this, address, &word, width](std::uint32_t value) {
                if (value & ~width)
                    violation("unknown bits in ", RegisterWrite{address, value});
                word = value;
                applySupply();
            });
    };
    mapSupply(kSwitches, m_rail, 0x0001);
    // The code is 12 bits wide and sits at the top of the 16-bit word.
    mapSupply(kDac, m_dac, 0xFFF0);
    registers.map(kEmulatorSyncPattern, m_syncPattern);
}

void MultiprobeBoard::applySupply()
{
    // A higher code lowers the voltage: 0 gives 5.1 V and 0x8000 gives 3.2 V. With the rail off
    // the ports get 0 V.
    for (int number = 1; number <= kPorts; ++number)
        port(number).setSupply(m_rail ? 5.1 - 3.8 * m_dac / 65536 : 0);
}

OpticalBoard::OpticalBoard(RegisterMap& registers)
    : ConnectBoard(registers, {"KarveLonite OTPO BSC", 0x0100'0000}, 2, 2)
{
    // The host reaches the monitors through these registers, as m_iic was built on the `i2c`
    // segment.
    registers.map(kIic, AxiIic::kBytes, m_iic);
    i2c.attach(0x3A, m_monitors[0]);
    i2c.attach(0x3E, m_monitors[1]);
    m_monitors[0].inputs[3] = [] { return 2.5 / 2; };
    // Scaled so that the nominal 12 V appears as 1 V.
    m_monitors[1].inputs[7] = [this] { return mainSupplyVolts / 12; };

    registers.map(
        kSwitches, [this] { return m_switches; },
        [this](std::uint32_t value) {
            // Six bits are accepted and read back; applySupplies() acts on the lower four.
            if (value & ~0x3Fu)
                violation("unknown bits in ", RegisterWrite{kSwitches, value});
            m_switches = value;
            applySupplies();
        });
    wireConnector(registers, 0);
    wireConnector(registers, 1);
    // Brings the ports in line with the zeroed registers from the start: supply off and side a.
    applySupplies();
}

void OpticalBoard::wireConnector(RegisterMap& registers, int index)
{
    registers.map(
        kDac + 4 * index, [this, index] { return m_dacs[index]; },
        [this, index](std::uint32_t code) {
            // Upper bits are dropped without a violation, unlike those of the switch register.
            m_dacs[index] = code & 0xFFFF;
            applySupplies();
        });

    // port() counts from 1, the index from 0. The functions below refer to the port itself, so
    // they give its state when evaluated.
    const Port& connector = port(index + 1);
    auto& pins = m_monitors[0].inputs;
    pins[index] = [&connector] { return connector.supplyVolts() / 5.99; };
    // A sense line drops to 0.5 V when the cable is on its side. Connector 0 uses inputs 4 and 5,
    // connector 1 uses 6 and 7.
    pins[4 + 2 * index] = [&connector] { return connector.cable() == Side::a ? 0.5 : 2.5; };
    pins[5 + 2 * index] = [&connector] { return connector.cable() == Side::b ? 0.5 : 2.5; };
}

void OpticalBoard::applySupplies()
{
    for (int index = 0; index < 2; ++index) {
        Port& connector = port(index + 1);
        // Bits 0 and 1 switch the regulators, bits 2 and 3 choose the sides. Code 10000 takes
        // 0.575 V off the 5 V, leaving 4.425 V.
        connector.setSupply(m_switches >> index & 1 ? 5.0 - m_dacs[index] * 57.5e-6 : 0);
        connector.selectSide(m_switches >> (2 + index) & 1 ? Side::b : Side::a);
    }
}

} // namespace sim
