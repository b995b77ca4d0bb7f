#include "basestation/usb/box.h"

#include "basestation/common/everystep.h"
#include "basestation/common/sourceids.h"
#include "basestation/usb/port.h"
#include "core/text.h"
#include "core/wait.h"

namespace Karvelonite {
namespace {

constexpr Origin kOnOpen{"bs_dorvak_multiprobe", "OnOpen"};

constexpr std::array kIdentityFields{IdentityField::wholeRecord(0)};
constexpr SourceNumbering kSourceNumbering{
    .idsPerPort = 4, .carriesKRM2b = true, .carriesKRM2c = false};
constexpr auto kResetRecovery = 60ms;
constexpr std::uint32_t kIdleWaveSamples = 16;

} // namespace

std::unique_ptr<basestation> bs_dorvak_multiprobe::TryCreate(std::shared_ptr<krIO> io,
                                                             const firmware_Info& firmware,
                                                             int serialNumber)
{
    if (fieldText(firmware.name) != "Karvelonite Multiprobe")
        return nullptr;
    return std::make_unique<bs_dorvak_multiprobe>(std::move(io), firmware, serialNumber);
}

bs_dorvak_multiprobe::bs_dorvak_multiprobe(std::shared_ptr<krIO> io, const firmware_Info& firmware,
                                           int serialNumber)
    : basestation_dorvak(std::move(io), firmware), m_serialNumber(serialNumber)
{
    m_matrix.setBoardVersion(m_peripherals.readBoardVersion());
}

bool bs_dorvak_multiprobe::OnOpen()
{
    here().trace("dorvak initialization");
    initializeBoard();
    resetPortModes(io(), kBoxPorts, kOnOpen);
    resetSwitchMatrix();
    initializeAnalog();

    here().trace("Reset slot emulation mode and type");
    resetEmulation();
    setEmulatorSyncPattern({});

    here().trace("Bind ADC data sink to stream");
    m_adcBinding.emplace(*streamProcessor(), m_adc.sink(), m_adc.sink().largestPacket())
        .add(AuxiliaryADC::kSourceID);
    return true;
}

void bs_dorvak_multiprobe::initializeBoard()
{
    io().Write(boxreg::control, 0);
    io().modify(boxreg::boardHasSmaInput,
                m_peripherals.readBoardVersion() >= kFirstBoardWithSmaInput);
    m_peripherals.InitDevices();
    kOnOpen.trace("Hardware boardID: v", m_peripherals.readBoardVersion());
    kOnOpen.trace("Device temperature: ", getTemperature(), "degC");
}

void bs_dorvak_multiprobe::resetSwitchMatrix()
{
    kOnOpen.trace("Reset switch matrix");
    m_matrix.clearAllOutputs();
    io().Write(boxreg::triggerMutes, 0);
    m_matrix.resetInversions();
}

void bs_dorvak_multiprobe::initializeAnalog()
{
    m_adc.resetLogic();
    m_dacs.resetLogic();

    const ADCConfiguration defaults;
    kOnOpen.trace("Initialize AUX ADC Range to ", defaults.range, "V");
    m_adc.SetADCConfiguration(defaults);
    m_adc.ADC_enableProbe(true);

    kOnOpen.trace("Initialize default DAC Configuration");
    for (int channel = 0; channel < int{kDacChannels}; ++channel)
        m_dacs.SetDACConfiguration(channel, {});
}

void bs_dorvak_multiprobe::OnOpened()
{
    MuteAcquisitionTrigger(false);
    MuteWaveplayerTrigger(false);
    ArmSystem();
    // The player now counts samples that nobody uploaded, in a memory that may have lost its wave.
    m_hasWave = false;
    io().Write(boxreg::waveBase, boxreg::waveMemory);
    io().Write(boxreg::waveSampleCount, kIdleWaveSamples);
    Start();

    here().trace("enable software trigger 1 for acquisition trigger");
    m_matrix.set(SM_Input_SWTrigger1, SM_Output_AcquisitionTrigger, true);
    here().trace("enable software trigger 2 for waveplayer trigger");
    m_matrix.set(SM_Input_SWTrigger2, SM_Output_WavePlayerTrigger, true);

    here().trace("set default sync clock to 1Hz");
    setSyncClockFrequency(1.0);
    here().trace("Connect internal sync clock to status bit");
    m_matrix.clear(SM_Output_StatusBit);
    m_matrix.set(SM_Input_SyncClk, SM_Output_StatusBit, true);

    here().trace("Set default edge sensitivity: ", TRIGGER_EDGE_2);
    m_matrix.setOutputTriggerEdge(SM_Output_AcquisitionTrigger, TRIGGER_EDGE_2);
    m_matrix.setOutputTriggerEdge(SM_Output_WavePlayerTrigger, TRIGGER_EDGE_2);
}

void bs_dorvak_multiprobe::OnClose()
{
    runEveryStep([this] { basestation::OnClose(); }, [this] { ArmSystem(); },
                 [this] { stopWavePlayer(); }, [this] { m_adc.ADC_enableProbe(false); },
                 [this] {
                     m_adcBinding.reset();
                     here().trace("Disable headstage supply rails");
                     m_peripherals.switchAllOff();
                 });
}

std::string bs_dorvak_multiprobe::GetName() const
{
    return "dorvak[" + io().GetName() + "]";
}

double bs_dorvak_multiprobe::getTemperature()
{
    return readDieTemperature(io(), boxreg::temperature);
}

HardwareID bs_dorvak_multiprobe::Load()
{
    HardwareID id = readIdentity(m_peripherals.identityEeprom(), kIdentityFields);
    id.serialNumber = static_cast<std::uint64_t>(m_serialNumber);
    return id;
}

void bs_dorvak_multiprobe::Store(const HardwareID& id)
{
    writeIdentity(m_peripherals.identityEeprom(), kIdentityFields, id);
}

int bs_dorvak_multiprobe::OnSetSyncClock(int periodMs)
{
    const int halfPeriodMs = periodMs / 2;
    io().Write(boxreg::syncHalfPeriodMs, static_cast<std::uint32_t>(halfPeriodMs));
    return 2 * halfPeriodMs;
}

std::unique_ptr<bscport> bs_dorvak_multiprobe::CreatePort(int index)
{
    return std::make_unique<port_dorvak>(*this, m_peripherals, index);
}

std::optional<std::uint8_t> bs_dorvak_multiprobe::getStreamSourceID(int portIndex, int dockIndex,
                                                                    PSBDecoderType decoder,
                                                                    streamsource_t source)
{
    return kSourceNumbering.idOf(portIndex, dockIndex, decoder, source);
}

void bs_dorvak_multiprobe::setREC_NRESET(int portIndex, bool released)
{
    FpgaPort::of(*this, portIndex).setREC_NRESET(released);
    if (released)
        sleep_ms(kResetRecovery);
}

void bs_dorvak_multiprobe::SetChannelCalibration(const ChannelAddress& address,
                                                 CalibrationType type, double value)
{
    m_calibration.set(address, type, value);
}

std::optional<double> bs_dorvak_multiprobe::GetChannelCalibration(const ChannelAddress& address,
                                                                  CalibrationType type)
{
    return m_calibration.get(address, type);
}

void bs_dorvak_multiprobe::ConfigureEmulationMode(SlotEmulationMode mode)
{
    if (!trySelectEmulation(io(), mode))
        fail(PARAMETER_INVALID, "Emulator mode not supported: ", mode);
}

void bs_dorvak_multiprobe::ConfigureEmulationType(SlotEmulatorType type)
{
    if (!trySelectEmulation(io(), type))
        fail(NOTSUPPORTED, "Emulation mode not supported on this platform: ", type);
}

void bs_dorvak_multiprobe::setEmulatorSyncPattern(const SyncPattern& pattern)
{
    writeSyncPattern(io(), reg::emulatorSyncPattern, pattern);
}

SyncPattern bs_dorvak_multiprobe::getEmulatorSyncPattern()
{
    return readSyncPattern(io(), reg::emulatorSyncPattern);
}

} // namespace Karvelonite
