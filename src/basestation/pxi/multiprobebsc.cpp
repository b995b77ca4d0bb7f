/*
 * Drives the connect board whose ports share one adjustable headstage supply. Opening the board
 * sets the DAC, switches the rail on and then resets emulation and port modes; closing it switches
 * the rail off. Ports pass their voltage requests to the board, which weighs them against the
 * headstages on its other ports. m_volts holds the setting for the next open, while the DAC
 * register holds what is set now.
 */
#include "basestation/pxi/multiprobebsc.h"

#include "basestation/common/everystep.h"
#include "basestation/common/registers.h"
#include "basestation/pxi/boardregisters.h"
#include "core/scopeexit.h"
#include "core/wait.h"
#include "device/headstage.h"

#include <algorithm>
#include <cmath>

namespace Karvelonite {
namespace {

constexpr BoardModel kBoard{
    .className = "multiprobe_bsc",
    .identifier = "KarveLonite MPXC",
    .label = "MPXC",
    .oldestFirmware = {3, 2, 191},
    .sources = {.idsPerPort = 4, .carriesKRM2b = true, .carriesKRM2c = true},
    .hasKRxFunctions = true,
};

constexpr PortModel kPort{
    .className = "port_PXI_multiprobe",
    .decoders = kMultiprobeDecoders,
    .packsInADCMode = false,
    .hasSyncPattern = true,
};

constexpr std::uint32_t kPortCountBits = bits(3, 0);
constexpr Field kRailOn{board::supplyControl, bit(0)};

/// The DAC pulls the supply down from its highest voltage.
constexpr Field kDacCode{board::supplyDac, bits(15, 4)};
constexpr long kLastDacCode = 4095;
// The range of 3.8 V divided by 4096. The lowest voltage would thus need code 4096, one more than
// the DAC has.
constexpr double kVoltsPerCode = 0.000927734375;
constexpr double kHighestVolts = 5.1;
constexpr double kLowestVolts = 1.3;

} // namespace

std::unique_ptr<bsconnect> multiprobe_bsc::TryCreate(basestation& station,
                                                     const firmware_Info& firmware,
                                                     std::uint32_t geographicAddress)
{
    if (!kBoard.accepts(firmware, geographicAddress))
        return nullptr;
    return std::make_unique<multiprobe_bsc>(station, firmware);
}

multiprobe_bsc::multiprobe_bsc(basestation& station, const firmware_Info& firmware)
    : AcquisitionBoard(station, firmware, kBoard), m_portCount(readPortCount(kPortCountBits))
{}

bool multiprobe_bsc::OnOpen()
{
    // Declared before the first register write, so that an exception from any later step also
    // turns the rail off.
    const ScopeFailure powerDown{[this] { switchRailOffRegardless(); }};
    here().trace("Enable headstage supply rail: ", m_volts);
    // Set before the rail goes on, so that headstages do not start on a voltage left over in the
    // DAC.
    setHSDACVoltage(m_volts);
    switchRailOn();

    resetEmulation();
    setEmulatorSyncPattern({});
    resetPortModes(io(), m_portCount, here());
    return true;
}

void multiprobe_bsc::OnClose()
{
    const ScopeFailure powerDown{[this] { switchRailOffRegardless(); }};
    // Done before the steps that can throw: a voltage chosen while the board was open does not
    // carry over to the next open.
    m_volts = kDefaultHeadstageVolts;
    AcquisitionBoard::OnClose();
    here().trace("Disable headstage supply rail");
    switchRailOff();
}

std::unique_ptr<bscport> multiprobe_bsc::CreatePort(int index)
{
    return std::make_unique<port_PXI_multiprobe>(station(), *this, index);
}

void multiprobe_bsc::ConfigureEmulationMode(SlotEmulationMode mode)
{
    if (!trySelectEmulation(io(), mode))
        fail(NOTSUPPORTED, "Emulation mode not supported on this platform: ", mode);
}

void multiprobe_bsc::ConfigureEmulationType(SlotEmulatorType type)
{
    if (!trySelectEmulation(io(), type))
        fail(NOTSUPPORTED, "Emulation type not supported on this platform: ", type);
}

void multiprobe_bsc::setEmulatorSyncPattern(const SyncPattern& pattern)
{
    writeSyncPattern(io(), reg::emulatorSyncPattern, pattern);
}

SyncPattern multiprobe_bsc::getEmulatorSyncPattern()
{
    return readSyncPattern(io(), reg::emulatorSyncPattern);
}

void multiprobe_bsc::SetHeadstageVoltage(double volts)
{
    here().info("Port argument ignored on this platform");
    // Replaced before the range check, so that m_volts always holds a real voltage.
    if (asksForDefaultVoltage(volts))
        volts = kDefaultHeadstageVolts;
    checkHeadstageVoltage(volts, kLowestVolts, kHighestVolts, here());
    m_volts = volts;
    if (isOpen())
        setHSDACVoltage(volts);
}

double multiprobe_bsc::GetHeadstageVoltage()
{
    // Computed from the DAC code, not measured: code 0 gives 5.1 V, code 1940 about 3.3 V. It can
    // differ from m_volts, which supplyAtLeast leaves alone.
    return kHighestVolts - io().read(kDacCode) * kVoltsPerCode;
}

void multiprobe_bsc::supplyAtLeast(double volts)
{
    // Ports that do not exist or have no headstage are skipped. If 1.5 V is asked for and a
    // headstage on another port streams at 3.0 V, the supply gets 3.0 V.
    for (int index = 0; index < m_portCount; ++index)
        if (const bscport* port = station().existingPort(index); port && port->attachedHeadStage())
            volts = std::max(volts, port->attachedHeadStage()->getStreamingVoltage());
    setHSDACVoltage(volts);
}

void multiprobe_bsc::setHSDACVoltage(double volts)
{
    if (volts > kHighestVolts)
        fail(PARAMETER_INVALID, "Maximum headstage voltage is ", kHighestVolts, "V");
    if (volts < kLowestVolts)
        fail(PARAMETER_INVALID, "Minimum headstage voltage is ", kLowestVolts, "V");

    // Read before the write below replaces the code it is computed from; the wait needs both the
    // old and the new voltage.
    const double previous = GetHeadstageVoltage();
    // For 3.3 V, 1.8 / 0.000927734375 rounds to 1940. For 1.3 V the result is 4096, which is held
    // at 4095 so that it does not overflow the field.
    const long code = std::min(std::lround((kHighestVolts - volts) / kVoltsPerCode), kLastDacCode);
    io().Write(kDacCode.address, kDacCode.insert(0, static_cast<std::uint32_t>(code)));
    SupplyTiming::awaitSetPoint(volts, previous);
}

void multiprobe_bsc::switchRailOn()
{
    // A rail that is already on has nothing to discharge, so the wait is skipped.
    if (!io().read(kRailOn))
        m_timing.awaitDischarge();
    io().modify(kRailOn, true);
    SupplyTiming::awaitPowerUp();
}

void multiprobe_bsc::switchRailOff()
{
    io().modify(kRailOn, false);
    // Noted after the write, for the discharge wait of the next switchRailOn.
    m_timing.noteSwitchOff();
}

void multiprobe_bsc::switchRailOffRegardless() noexcept
{
    restoreWithRetries(here(), "Could not switch the headstage supply off",
                       [this] { switchRailOff(); });
}

port_PXI_multiprobe::port_PXI_multiprobe(basestation& station, multiprobe_bsc& board, int index)
    : BoardPort(station, index, kPort), m_board(board)
{}

bool port_PXI_multiprobe::OnOpen()
{
    bscport::OnOpen();
    // Without a deserializer the port does not open, and its sync pattern and operation mode are
    // left as they were.
    if (!detectDeserializer(here()))
        return false;
    setSyncPattern({});
    forgetOperationMode();
    return true;
}

void port_PXI_multiprobe::OnClose()
{
    // The supply is not touched here, because the other ports share it.
    runEveryStep([&] { bscport::OnClose(); }, [&] { forgetOperationMode(); },
                 [&] { clearControlRegister(); });
}

void port_PXI_multiprobe::SetStartupVoltage(const headstage& attached)
{
    // Starting a headstage on this port cannot pull the supply below what the others need to
    // stream, since the board looks at all ports.
    m_board.supplyAtLeast(attached.getStartupVoltage());
}

void port_PXI_multiprobe::SetStreamingVoltage(const headstage& attached)
{
    m_board.supplyAtLeast(attached.getStreamingVoltage());
}

} // namespace Karvelonite
