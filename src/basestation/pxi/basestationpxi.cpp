/*
 * Runs a PXI card as two halves: the carrier, with its trigger matrix, sync clock and stream
 * switch, and a connect board that owns the ports and probes. TryCreate picks the class from the
 * firmware, opening sets default routes with the outputs off, and starting a stream enables the
 * outputs, arms the board with a session number and only then lets the carrier stream. Stopping
 * undoes all of this step by step, even when a step fails. Requests about ports, calibration and
 * emulation are handed to the board.
 */
#include "basestation/pxi/basestationpxi.h"

#include "basestation/common/everystep.h"
#include "basestation/common/registers.h"
#include "basestation/pxi/boardboot.h"
#include "basestation/pxi/carrier.h"
#include "basestation/pxi/flashlayout.h"
#include "bus/pioqspi.h"
#include "core/text.h"
#include "core/version.h"
#include "device/bscport.h"
#include "transport/streamprocessor.h"

namespace Karvelonite {
namespace {

constexpr std::string_view kCarrierIdentifier = "KarVelo2 PXI Carrier";
constexpr Version kOldestCarrier{2, 0, 137};

/// The card streams in words of 64 bits.
constexpr unsigned kWordSizeCode = 1;

} // namespace

std::unique_ptr<basestation> basestation_PXI::TryCreate(std::shared_ptr<krIO> io,
                                                        const firmware_Info& firmware)
{
    // A foreign name gives a null pointer without a log line. A carrier that is merely too old
    // still yields an object, the fallback, after an error.
    if (fieldText(firmware.name) != kCarrierIdentifier)
        return nullptr;
    if (Version::of(firmware) >= kOldestCarrier)
        return std::make_unique<basestation_PXI>(std::move(io), firmware);

    // Reads the slot through `io` while this function still holds it; the next statement moves it
    // away.
    here().error("Slot", io->Read(carrier::geographicAddress),
                 ": basestation FPGA firmware version mismatch. Expected ", kOldestCarrier,
                 " or greater, but ", Version::of(firmware), " found.");
    return std::make_unique<basestation_PXI_fallback>(std::move(io), firmware);
}

// The parameter `io` hides the member function and is empty after the move, hence this->io() for
// the matrix.
basestation_PXI::basestation_PXI(std::shared_ptr<krIO> io, const firmware_Info& firmware)
    : basestation(std::move(io), firmware), m_matrix(this->io()), m_board(bootBoard(*this))
{}

void basestation_PXI::OnOpened()
{
    // Outputs go off before the routes are cleared and rebuilt, so nothing is driven by a
    // half-finished setup. They stay off until OnStartStream enables them.
    m_matrix.enableOutputs(false);
    m_matrix.clearAllOutputs();

    here().trace("enable software trigger input");
    m_matrix.set(SM_Input_SWTrigger1, SM_Output_AcquisitionTrigger, true);
    here().trace("set default sync clock to 1Hz");
    setSyncClockFrequency(1.0);
    here().trace("Connect internal sync clock to status bit");
    m_matrix.set(SM_Input_SyncClk, SM_Output_StatusBit, true);
    here().trace("Disable output and input inversion for SMA");
    m_matrix.resetInversions();
    here().trace("Set default edge sensitivity: ", TRIGGER_EDGE_2);
    m_matrix.setOutputTriggerEdge(SM_Output_AcquisitionTrigger, TRIGGER_EDGE_2);

    // The board comes last, when the carrier's routes and clock are already in place.
    m_board->open();
}

void basestation_PXI::OnClose()
{
    // The board is closed even if the base class fails to close, and that first failure is still
    // the one thrown.
    runEveryStep([&] { basestation::OnClose(); }, [&] { m_board->close(); });
}

bool basestation_PXI::OnStartStream()
{
    constexpr Origin origin{"basestation_PXI", "EnableStream"};
    // The load is worked out before anything is armed. Without a single source the method answers
    // false, with the stream processor reset but outputs, board and session number untouched.
    const StreamLoad load = TryGetOpenPort(kWordSizeCode);
    origin.trace("packet payload size: ", load.payload, " bytes");
    origin.trace("required bandwidth: ", load.bandwidth / 1024, " kb/s");
    streamProcessor()->Reset();
    if (load.sources == 0) {
        origin.warning("No available stream channels open. System not armed.");
        return false;
    }

    // Set up before the first step that needs undoing, so a failure in any later one, such as a
    // handshake that times out, runs the full stop sequence. Errors of that sequence are tolerated
    // so that the original failure reaches the caller.
    const ScopeFailure disarm{[this] { tolerate<std::exception>([this] { OnStopStream(); }); }};
    m_matrix.enableOutputs(true);
    const std::uint8_t session = nextSession();
    m_board->writeHandshakeRegister(session);
    origin.trace("Armed, sessionID = ", session);
    startReceiving(load);
    // Streaming starts last: by now the board knows the session and the receiver is running, so
    // the first packets find a reader.
    io().modify(carrier::streaming, true);
    return true;
}

/// Where the count wraps, it steps over the one number that the board cannot be armed with.
std::uint8_t basestation_PXI::nextSession()
{
    // The second call happens only when the first one lands on kNoSession. One extra step is
    // enough, because only that number is reserved.
    const std::uint8_t session = beginSession(carrier::session);
    return session != bsconnect::kNoSession ? session : beginSession(carrier::session);
}

void basestation_PXI::OnStopStream()
{
    // Disarming the board needs its handshake and can therefore fail. The receiver and the
    // carrier's stream switch must still be stopped then, which is why no step depends on the one
    // before.
    runEveryStep([&] { m_matrix.enableOutputs(false); },
                 [&] { m_board->writeHandshakeRegister(bsconnect::kNoSession); },
                 [&] { stopReceiving(); }, [&] { io().modify(carrier::streaming, false); });
}

void basestation_PXI::SignalSWTrigger(swtriggerflags_t flags)
{
    // Only the first trigger has a register here; other flags are ignored without an error.
    if (flags & SW_TRIGGER_1)
        io().Write(carrier::softwareTrigger, 1);
}

int basestation_PXI::OnSetSyncClock(int periodMs)
{
    // The register takes half a period in whole milliseconds, so an odd period is rounded down:
    // 1001 gives 500 and the method answers 1000. Callers should go by the returned period, not by
    // the one they asked for.
    const int halfPeriodMs = periodMs / 2;
    io().Write(carrier::syncHalfPeriodMs, halfPeriodMs);
    return 2 * halfPeriodMs;
}

double basestation_PXI::getTemperature()
{
    return readDieTemperature(io(), carrier::temperature);
}

void basestation_PXI::UpdateBSFirmware(const char* fileName, kr_progresscallback_t progress)
{
    // The carrier's own flash is reached through a QSPI driver on the shared I/O. The connect
    // board's image below goes through the flash device that the board itself opens.
    flashdevice flash{std::make_shared<drv_pio_qspi>(sharedIO())};
    flash.reset();
    flash.WriteFile(fileName, flashlayout::carrierImage, progress);
}

void basestation_PXI::UpdateBSCFirmware(const char* fileName, kr_progresscallback_t progress)
{
    m_board->openFlash().WriteFile(fileName, flashlayout::boardImage, progress);
}

std::unique_ptr<bscport> basestation_PXI::CreatePort(int index)
{
    // The board decides the class of the ports. AcquisitionBoard::setREC_NRESET depends on it,
    // since it casts the station's port to FpgaPort.
    return m_board->CreatePort(index);
}

std::optional<std::uint8_t> basestation_PXI::getStreamSourceID(int portIndex, int dockIndex,
                                                               PSBDecoderType decoder,
                                                               streamsource_t source)
{
    return m_board->getStreamSourceID(portIndex, dockIndex, decoder, source);
}

void basestation_PXI::setREC_NRESET(int portIndex, bool released)
{
    m_board->setREC_NRESET(portIndex, released);
}

void basestation_PXI::SetChannelCalibration(const ChannelAddress& address, CalibrationType type,
                                            double value)
{
    m_board->SetChannelCalibration(address, type, value);
}

std::optional<double> basestation_PXI::GetChannelCalibration(const ChannelAddress& address,
                                                             CalibrationType type)
{
    return m_board->GetChannelCalibration(address, type);
}

void basestation_PXI::ConfigureEmulationMode(SlotEmulationMode mode)
{
    m_board->ConfigureEmulationMode(mode);
}

void basestation_PXI::ConfigureEmulationType(SlotEmulatorType type)
{
    m_board->ConfigureEmulationType(type);
}

void basestation_PXI::setEmulatorSyncPattern(const SyncPattern& pattern)
{
    m_board->setEmulatorSyncPattern(pattern);
}

} // namespace Karvelonite
