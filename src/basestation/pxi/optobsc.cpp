/*
 * Drives the connect board whose two connectors each have their own headstage regulator, cable
 * side switch and monitors. Opening the board starts the monitor chips, which the ports need later
 * to detect a cable and to measure their supply. Opening a port then finds the cable side, selects
 * it, powers the headstage and looks for the deserializer, and undoes the power if that fails.
 * Port indexes count from 0 in the code and from 1 in messages.
 */
#include "basestation/pxi/optobsc.h"

#include "basestation/common/everystep.h"
#include "basestation/common/headstagesupply.h"
#include "basestation/common/registers.h"
#include "basestation/pxi/boardregisters.h"
#include "bus/axii2c.h"
#include "core/scopeexit.h"
#include "device/headstage.h"

namespace Karvelonite {
namespace {

constexpr BoardModel kBoard{
    .className = "opto_bsc",
    .identifier = "KarveLonite OTPO BSC",
    .label = "OPTO BSC",
    .oldestFirmware = {1, 0, 0},
    .sources = {.idsPerPort = 2, .carriesKRM2b = false, .carriesKRM2c = false},
    .hasKRxFunctions = false,
};

constexpr std::array kDecoders{PSBDecoderType::none, PSBDecoderType::Kr1, PSBDecoderType::Qel,
                               PSBDecoderType::Kr2m};

constexpr PortModel kPort{
    .className = "opto_bscport",
    .decoders = kDecoders,
    .packsInADCMode = false,
    .hasSyncPattern = false,
};

constexpr std::uint32_t kI2cController = 0x4000'4000;
constexpr std::array<std::uint8_t, 2> kMonitorChips{0x3A, 0x3E};

// OnOpen logs the rows that can be read. Other tables find their rows through monitor(), so a
// renamed row must be renamed there too.
constexpr std::array<AdcMonitorChannel, 15> kMonitors{{
    {"VP_HS0", 0, 0, 5.99},
    {"VP_HS1", 0, 1, 5.99},
    {"DIG_2V5", 0, 3, 2.0},
    {"USB_SBU1_0", 0, 4, 1.0},
    {"USB_SBU2_0", 0, 5, 1.0},
    {"USB_SBU1_1", 0, 6, 1.0},
    {"USB_SBU2_1", 0, 7, 1.0},
    {"VP5V5", 1, 0, 5.99},
    {"VADJ", 1, 1, 2.0},
    {"EEPROM_3V3", 1, 2, 2.0},
    {"VP3V3", 1, 3, 2.0},
    {"VP1V8", 1, 4, 2.0},
    {"VP1V0", 1, 5, 1.0},
    {"VP_EXT", 1, 6, 2.0},
    {"VP12V", 1, 7, 12.0},
}};

/// A name that is not in the table does not compile.
consteval AdcMonitorChannel monitor(std::string_view name)
{
    // A missing name makes find return the end, and dereferencing that is not allowed in a
    // constant expression.
    return *std::ranges::find(kMonitors, name, &AdcMonitorChannel::name);
}

constexpr AdcMonitorChannel kMainSupply = monitor("VP12V");
constexpr double kLowestMainSupplyVolts = 11.0;

// What differs between the connectors. The control bits of both lie in one register, so they are
// changed with modify, which keeps the other connector's bits.
struct ConnectorWiring
{
    Field regulatorOn;
    Field sideB;
    Field linked;
    std::uint32_t dac;
    AdcMonitorChannel supply;
    SidebandMonitors sideband;
};

// Indexed by port index. Port 0 has control bits 0, 2 and 4 and port 1 has bits 1, 3 and 5; their
// DAC registers are 4 bytes apart. Both use the DIG_2V5 monitor for cable detection.
constexpr std::array<ConnectorWiring, 2> kWiring{{
    {.regulatorOn = {board::supplyControl, bit(0)},
     .sideB = {board::supplyControl, bit(2)},
     .linked = {board::supplyControl, bit(4)},
     .dac = board::supplyDac,
     .supply = monitor("VP_HS0"),
     .sideband = {monitor("DIG_2V5"), monitor("USB_SBU1_0"), monitor("USB_SBU2_0")}},
    {.regulatorOn = {board::supplyControl, bit(1)},
     .sideB = {board::supplyControl, bit(3)},
     .linked = {board::supplyControl, bit(5)},
     .dac = board::supplyDac + 4,
     .supply = monitor("VP_HS1"),
     .sideband = {monitor("DIG_2V5"), monitor("USB_SBU1_1"), monitor("USB_SBU2_1")}},
}};

constexpr IllegalCableReport kIllegalCable{{kBoard.className, "ConfigureCable"}, LogLevel::trace};

constexpr std::string_view kNoSuchEmulation = "Emulation mode not supported on this platform: ";

} // namespace

// Gives HeadstageRegulator access to the registers and the monitor of one connector. It keeps
// references to the register access and the monitor bank, so it must not outlive them.
class opto_bsc::Connector final : public HeadstageRegulator
{
public:
    // The base class gets the number counted from 1, the wiring table the index from 0. An index
    // outside the table throws.
    Connector(regIO& io, const MonitorBank& monitors, int portIndex)
        : HeadstageRegulator(portIndex + 1, Origin{kBoard.className, "setHSLDO"}, ""),
          m_io(io),
          m_monitors(monitors),
          m_wiring(kWiring.at(portIndex))
    {}

    const ConnectorWiring& wiring() const { return m_wiring; }

private:
    bool isEnabled() override { return m_io.read(m_wiring.regulatorOn); }
    void setEnabled(bool enable) override { m_io.modify(m_wiring.regulatorOn, enable); }
    std::uint32_t readCode() override { return m_io.Read(m_wiring.dac); }
    void writeCode(std::uint16_t code) override { m_io.Write(m_wiring.dac, code); }
    double measure() override { return m_monitors.read(m_wiring.supply); }

    regIO& m_io;
    const MonitorBank& m_monitors;
    const ConnectorWiring& m_wiring;
};

std::unique_ptr<bsconnect> opto_bsc::TryCreate(basestation& station, const firmware_Info& firmware,
                                               std::uint32_t geographicAddress)
{
    if (!kBoard.accepts(firmware, geographicAddress))
        return nullptr;
    return std::make_unique<opto_bsc>(station, firmware);
}

opto_bsc::opto_bsc(basestation& station, const firmware_Info& firmware)
    : AcquisitionBoard(station, firmware, kBoard),
      m_bus(std::make_shared<drv_axii2c>(station.sharedIO(), kI2cController)),
      m_monitors(m_bus, kMonitorChips)
{
    // One for each wiring entry, whatever port count the firmware reports. The connectors refer to
    // m_monitors, which therefore has to exist by now.
    for (int index = 0; index < std::ssize(kWiring); ++index)
        m_connectors.push_back(std::make_unique<Connector>(io(), m_monitors, index));
}

// Defined here because Connector is complete only in this file, and destroying the owned
// connectors needs the complete type.
opto_bsc::~opto_bsc() = default;

bool opto_bsc::OnOpen()
{
    // Has to come before the readings below, as it starts the monitors. A supply that stays too
    // low only gives a warning there, and the board still opens.
    InitDevices();
    for (const AdcMonitorChannel& row : kMonitors)
        if (const std::optional<double> volts = m_monitors.tryRead(row))
            here().trace(row.name, ": ", *volts, "V");
    resetPortModes(io(), getSupportedPortCount(), here());
    resetEmulation();
    return true;
}

void opto_bsc::InitDevices()
{
    // The outcome decides only whether the success is logged. The bus reset and the start follow
    // either way, in that order.
    if (m_monitors.detect(here()))
        here().trace("Peripheral device test OK.");
    m_bus->reset();
    m_monitors.start();

    if (const auto volts = m_monitors.awaitMainSupply(kMainSupply, kLowestMainSupplyVolts))
        here().trace("VP12V = ", *volts, "V");
    else
        here().warning("VMain detection failed with timeout");
}

int opto_bsc::getSupportedPortCount()
{
    return readPortCount(bits(31, 0));
}

std::unique_ptr<bscport> opto_bsc::CreatePort(int index)
{
    return std::make_unique<opto_bscport>(station(), *this, index);
}

void opto_bsc::ConfigureEmulationMode(SlotEmulationMode mode)
{
    // Relies on the supported modes lying between Off and Linear in the enumeration, whose value
    // is written to the register unchanged.
    if (mode < SlotEmulationMode::Off || mode > SlotEmulationMode::Linear)
        fail(NOTSUPPORTED, kNoSuchEmulation, mode);
    io().Write(reg::slotEmulation, static_cast<std::uint32_t>(mode));
}

void opto_bsc::ConfigureEmulationType(SlotEmulatorType type)
{
    // KR2 is accepted without any register write.
    if (type != SlotEmulatorType::KR2)
        fail(NOTSUPPORTED, kNoSuchEmulation, type);
}

opto_bsc::Connector* opto_bsc::connectorOf(int portIndex) const
{
    // An index past the last connector gives null, which callers handle each in their own way. A
    // negative one passes the comparison, but at() then throws.
    return portIndex < std::ssize(m_connectors) ? m_connectors.at(portIndex).get() : nullptr;
}

std::optional<CableSide> opto_bsc::CheckCable(int portIndex, const Origin& origin) const
{
    // An empty result means that no side was found, or that this port has no connector at all.
    if (const Connector* connector = connectorOf(portIndex))
        return DetectCable(m_monitors, connector->wiring().sideband, portIndex + 1, origin,
                           kIllegalCable);
    origin.trace("Port", portIndex + 1, " no cable detected.");
    return std::nullopt;
}

double opto_bsc::setHSLDO(int portIndex, double volts, bool enable)
{
    Connector* const connector = connectorOf(portIndex);
    // A port without a connector reports 0 V instead of failing, so closing it can go through the
    // same call.
    return connector ? connector->setHSLDO(volts, enable) : 0;
}

double opto_bsc::GetHSVSupply(int portIndex)
{
    Connector* const connector = connectorOf(portIndex);
    // Unlike setHSLDO, this fails for a port without a connector, as there is no set point to
    // report.
    if (!connector)
        fail(PARAMETER_INVALID, "Invalid DAC channel: ", portIndex);
    return connector->setPoint();
}

void opto_bsc::markLinked(int portIndex, bool linked)
{
    if (const Connector* connector = connectorOf(portIndex))
        io().modify(connector->wiring().linked, linked);
}

void opto_bsc::ConfigureCable(int portIndex, CableSide side)
{
    here().trace(side);
    // The side is selected before the regulator is switched on, so that power comes up with the
    // cable side already chosen.
    io().modify(kWiring.at(portIndex).sideB, side == CableSide::b);
    setHSLDO(portIndex, kDefaultHeadstageVolts, true);
}

void opto_bsc::switchOffRegardless(int portIndex) noexcept
{
    if (Connector* connector = connectorOf(portIndex))
        connector->switchOffRegardless();
}

opto_bscport::opto_bscport(basestation& station, opto_bsc& board, int index)
    : BoardPort(station, index, kPort), m_board(board)
{}

bool opto_bscport::OnOpen()
{
    // An emulated port needs no cable and no headstage power, so it skips the steps below.
    if (isEmulated())
        return bscport::OnOpen();
    const std::optional<CableSide> side = m_board.CheckCable(index(), here());
    // Nothing has been switched on yet, so there is nothing to undo.
    if (!side)
        return false;

    // A flag with ScopeExit, because opening can fail in two ways: by an exception, or by
    // returning false when no deserializer answers. Both have to cut the power.
    bool opened = false;
    const ScopeExit powerDown{[&] {
        if (!opened)
            m_board.switchOffRegardless(index());
    }};
    // Powers the headstage first, as the deserializer is looked for only after this.
    m_board.ConfigureCable(index(), *side);
    bscport::OnOpen();
    if (detectDeserializer(here())) {
        m_board.markLinked(index(), true);
        // Set last, so that an exception from markLinked still switches the regulator off.
        opened = true;
    }
    return opened;
}

void opto_bscport::OnClose()
{
    // Declared ahead of the steps, so that it is still in force when one of them throws and tries
    // the regulator again.
    const ScopeFailure powerDown{[this] { m_board.switchOffRegardless(index()); }};
    // The regulator goes off only after the port has closed and its control register is cleared;
    // the linked bit is cleared last.
    runEveryStep([&] { bscport::OnClose(); },
                 [&] {
                     forgetOperationMode();
                     EnableScaling(false);
                 },
                 [&] { clearControlRegister(); }, [&] { m_board.setHSLDO(index(), 0, false); },
                 [&] { m_board.markLinked(index(), false); });
}

void opto_bscport::SetStartupVoltage(const headstage& attached)
{
    // The headstage's own value is passed on as it is. Each connector has its own regulator, so
    // the other port need not be considered, as it must be on a shared supply.
    SetHeadstageVoltage(attached.getStartupVoltage());
}

void opto_bscport::SetStreamingVoltage(const headstage& attached)
{
    SetHeadstageVoltage(attached.getStreamingVoltage());
}

} // namespace Karvelonite
