/*
 * Runs the box's I2C chips: voltage monitors, two I/O expanders, an EEPROM and the DAC that sets
 * the headstage supplies. InitDevices() comes first, since it starts the monitors and turns the
 * expander's pins into outputs. After that, DetectCable() finds the side a cable is on, and
 * ConfigureCable() selects that side and powers it through the port's Regulator. The Regulator
 * supplies pin, DAC and measurement access to the shared HeadstageRegulator logic, and reaches all
 * chips through the board it refers to.
 */
#include "basestation/usb/peripherals.h"

#include "bus/axii2c.h"

namespace Karvelonite {
namespace {

constexpr std::string_view kClass = "bs_dorvak_multiprobe::impl";
constexpr Origin kInitDevices{kClass, "InitDevices"};
constexpr Origin kSetHSLDO{kClass, "setHSLDO"};
constexpr Origin kConfigureCable{"bs_dorvak_multiprobe", "ConfigureCable"};

constexpr std::array<std::uint8_t, 3> kMonitorAddresses{0x3A, 0x3E, 0x6A};
constexpr std::uint8_t kInputExpanderAddress = 0x40;
constexpr std::uint8_t kOutputExpanderAddress = 0x42;
constexpr std::uint8_t kEepromAddress = 0xA0;
constexpr std::uint8_t kSupplyDacAddress = 0x18;

constexpr std::uint32_t kBoardVersionPins = bits(3, 0);
constexpr std::uint8_t kWriteAndUpdateDac = 0x30;
constexpr double kLowestMainVolts = 9.0;

/// The output expander's pins for the first port; the second port has the pin after each.
constexpr unsigned kCoaxPin = 0;
// The second port's pin is found by adding the port index, so side B of port 1 is pin 3.
constexpr unsigned kSideBPin = 2;
constexpr unsigned kRegulatorPin = 4;
constexpr unsigned kDeserializerPin = 6;
constexpr unsigned kPinCount = 8;

/// A negative rail is measured on a divider between it and its positive twin.
constexpr double kNegativeRailScale = 7.0 / 3;
// With 15 V on the positive twin, a scaled reading of 5 V means 5 - 15 * 4 / 3 = -15 V on the
// negative rail.
constexpr double kPositiveTwinShare = 4.0 / 3;

/// In the order of BoxMonitor.
constexpr std::array<AdcMonitorChannel, 23> AdcMonitorMap{{
    {"VMON_1V35", 0, 0, 1.0},       {"ENC_1V8_DIG", 0, 1, 2.0},
    {"ENC_3V3_DIG", 0, 2, 2.0},     {"ENC_2V5_DIG", 0, 3, 2.0},
    {"VMON_1V2", 0, 4, 1.0},        {"VMON_2V9", 0, 5, 2.0},
    {"VMON_1V0", 0, 6, 1.0},        {"VMAIN", 0, 7, 12.0},
    {"VP6V_DCDC", 1, 0, 5.99},      {"VP6V_HS_DCDC", 1, 1, 5.99},
    {"VPP15_DCDC", 1, 2, 12.0},     {"VPN15_DCDC", 1, 3, kNegativeRailScale},
    {"ANALOG_V5", 1, 4, 5.99},      {"ANALOG_V3v3", 1, 5, 2.0},
    {"VDD_DAC_ANALOG", 1, 6, 12.0}, {"VSS_DAC_ANALOG", 1, 7, kNegativeRailScale},
    {"VP_HS0", 2, 0, 5.99},         {"VP_HS1", 2, 1, 5.99},
    {"DIG_2V5", 2, 3, 2.0},         {"USB_SBU1_0", 2, 4, 1.0},
    {"USB_SBU2_0", 2, 5, 1.0},      {"USB_SBU1_1", 2, 6, 1.0},
    {"USB_SBU2_1", 2, 7, 1.0},
}};

// The monitors that differ between ports. DIG_2V5 is missing here because both ports share it as
// their reference in DetectCable().
struct PortMonitors
{
    BoxMonitor supply;
    BoxMonitor sbu1;
    BoxMonitor sbu2;
};

constexpr std::array<PortMonitors, kBoxPorts> kPortMonitors{{
    {BoxMonitor::VP_HS0, BoxMonitor::USB_SBU1_0, BoxMonitor::USB_SBU2_0},
    {BoxMonitor::VP_HS1, BoxMonitor::USB_SBU1_1, BoxMonitor::USB_SBU2_1},
}};

const AdcMonitorChannel& channelOf(BoxMonitor monitor)
{
    // The enum value is the index, so a monitor added to BoxMonitor needs its row at the same
    // place in the table. A value beyond the table throws std::out_of_range.
    return AdcMonitorMap.at(static_cast<std::size_t>(monitor));
}

bool isPresent(const i2cbusdevice& chip, std::string_view type)
{
    return reportPresence(chip.detect(kPeripheralRetries), type, chip.address(), kInitDevices);
}

} // namespace

BoxPeripherals::BoxPeripherals(std::shared_ptr<regIO> io)
    : m_bus(std::make_shared<drv_axii2c>(std::move(io), boxreg::i2cController)),
      m_monitors(m_bus, kMonitorAddresses),
      m_inputs(m_bus, kInputExpanderAddress),
      m_outputs(m_bus, kOutputExpanderAddress),
      m_eeprom(m_bus, kEepromAddress),
      m_supplyDac(m_bus, kSupplyDacAddress)
{}

int BoxPeripherals::readBoardVersion() const
{
    std::uint8_t pins = 0;
    // On a timeout, pins keeps its initial 0, which becomes the version returned. Otherwise only
    // the low four bits count: 0xA5 gives version 5.
    tolerate<kr_timeout_exception>([&] { pins = m_inputs.readInputs(); });
    return static_cast<int>(pins & kBoardVersionPins);
}

void BoxPeripherals::InitDevices()
{
    bool complete = m_monitors.detect(kInitDevices);
    // The &= evaluates its right side even when complete is already false, so one missing chip
    // does not keep the others from being probed and reported.
    complete &= isPresent(m_inputs, "PCA9654");
    // Kept apart from complete because the pins may be touched only if this chip answered.
    const bool hasOutputs = isPresent(m_outputs, "PCA9654");
    complete &=
        reportPresence(m_eeprom.Detect(kPeripheralRetries), "EEPROM", kEepromAddress, kInitDevices);
    complete &= isPresent(m_supplyDac, "AD5694R");
    if (complete && hasOutputs)
        kInitDevices.trace("Peripheral device test OK.");

    m_bus->reset();
    m_monitors.start();
    if (hasOutputs) {
        // The output register wakes up with all ones, which must not reach the supplies.
        for (unsigned pin = kRegulatorPin; pin < kPinCount; ++pin)
            m_outputs.setOutput(pin, false);
        // A zero direction bit makes a pin an output, so the pins start to drive here, after the
        // regulator and deserializer levels are low. The coax and side pins still hold their
        // wake-up ones.
        m_outputs.setDirection(0);
    }
    WaitForVMainDetected();
}

void BoxPeripherals::WaitForVMainDetected() const
{
    // A timeout is only logged, so initialization goes on without a confirmed main supply.
    if (const auto volts =
            m_monitors.awaitMainSupply(channelOf(BoxMonitor::VMAIN), kLowestMainVolts))
        Origin{kClass, "WaitForVMainDetected"}.trace("VMain = ", *volts, "V");
    else
        kInitDevices.warning("VMain detection failed with timeout");
}

void BoxPeripherals::switchAllOff() const
{
    m_outputs.writeOutputs(0);
}

double BoxPeripherals::ReadMonitorVoltage(BoxMonitor monitor) const
{
    const double volts = m_monitors.read(channelOf(monitor));
    // The twin is a positive rail, so this recursion goes one level deep. The two readings are
    // taken one after the other, and a change in between shows up in the result.
    if (monitor == BoxMonitor::VPN15_DCDC)
        return volts - ReadMonitorVoltage(BoxMonitor::VPP15_DCDC) * kPositiveTwinShare;
    if (monitor == BoxMonitor::VSS_DAC_ANALOG)
        return volts - ReadMonitorVoltage(BoxMonitor::VDD_DAC_ANALOG) * kPositiveTwinShare;
    return volts;
}

std::optional<CableSide> BoxPeripherals::DetectCable(int port, const Origin& origin) const
{
    const PortMonitors& monitors = kPortMonitors.at(port);
    const SidebandMonitors lines{channelOf(BoxMonitor::DIG_2V5), channelOf(monitors.sbu1),
                                 channelOf(monitors.sbu2)};
    // The qualification is needed: inside the class, the plain name would find this member and not
    // the free function.
    return Karvelonite::DetectCable(m_monitors, lines, port + 1, origin,
                                    {kConfigureCable, LogLevel::warning});
}

void BoxPeripherals::ConfigureCable(int port, CableSide side, double volts)
{
    kConfigureCable.trace(side);
    // The side is selected before the supply goes on, so the headstage does not get power with the
    // switch still on the other side.
    m_outputs.setOutput(kSideBPin + port, side == CableSide::b);
    regulator(port).setHSLDO(volts, true);
}

// The base class is given the port counted from 1, while m_port stays counted from 0, as the pins
// and DAC channels need it.
BoxPeripherals::Regulator::Regulator(BoxPeripherals& board, int port)
    : HeadstageRegulator(port + 1, kSetHSLDO, " "), m_board(board), m_port(port)
{}

bool BoxPeripherals::Regulator::isEnabled()
{
    return m_board.m_outputs.getOutput(kRegulatorPin + m_port);
}

/// The deserializer goes on and off with the headstage.
void BoxPeripherals::Regulator::setEnabled(bool enable)
{
    const drv_pca9654& outputs = m_board.m_outputs;
    outputs.setOutput(kRegulatorPin + m_port, enable);
    // InitDevices() leaves the coax pin high, so it is cleared here, before the deserializer
    // starts. Switching off leaves it alone.
    if (enable)
        outputs.setOutput(kCoaxPin + m_port, false);
    outputs.setOutput(kDeserializerPin + m_port, enable);
    if (enable)
        kSetHSLDO.trace("Enable deserializer [Twisted pair mode]");
}

std::uint32_t BoxPeripherals::Regulator::readCode()
{
    // The code arrives high byte first: 0x12, 0x34 is 0x1234. Anything but two bytes counts as no
    // answer, so a partial code is never returned.
    std::array<std::uint8_t, 2> code{};
    if (m_board.m_supplyDac.read(dacCommand(), code) != code.size())
        Origin{kClass, "ReadHSDACVoltage"}.fail(TIMEOUT, "No answer from the supply DAC");
    return code[0] << 8 | code[1];
}

void BoxPeripherals::Regulator::writeCode(std::uint16_t code)
{
    // The second cast drops the high byte, so 0x1234 goes out as 0x12, 0x34, the order in which
    // readCode() expects it.
    const std::array bytes{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    m_board.m_supplyDac.write(dacCommand(), bytes);
}

double BoxPeripherals::Regulator::measure()
{
    return m_board.ReadMonitorVoltage(kPortMonitors.at(m_port).supply);
}

std::uint8_t BoxPeripherals::Regulator::dacCommand() const
{
    // The low four bits have one bit for each DAC channel: 0x31 addresses the first port and 0x32
    // the second. Reads send the same byte to pick the channel.
    return static_cast<std::uint8_t>(kWriteAndUpdateDac | bit(m_port));
}

} // namespace Karvelonite
