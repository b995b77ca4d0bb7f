#pragma once

#include "basestation/common/channelcalibration.h"
#include "basestation/usb/adc.h"
#include "basestation/usb/dac.h"
#include "basestation/usb/peripherals.h"
#include "basestation/usb/switchmatrix.h"
#include "device/basestation.h"
#include "device/identity.h"
#include "transport/streamprocessor.h"

namespace Karvelonite {

/// A USB box, whichever probes its firmware serves: a basestation with a wave player.
class basestation_dorvak : public basestation
{
public:
    using basestation::basestation;

    /// The wave plays on the first DAC when its trigger fires.
    virtual void WavePlayer_Arm(bool repeat) = 0;
    /// An even number of samples, two at least.
    virtual void WavePlayer_WriteBuffer(std::span<const std::int16_t> samples) = 0;
    virtual void WavePlayer_SetSampleFrequency(double hertz) = 0;
    virtual double WavePlayer_GetSampleFrequency() = 0;
};

/// The USB box with its acquisition firmware: two ports, twelve analog inputs and twelve outputs.
class bs_dorvak_multiprobe final : public basestation_dorvak, public NonVolatileStore<HardwareID>
{
public:
    /// Null if the box runs another firmware.
    static std::unique_ptr<basestation> TryCreate(std::shared_ptr<krIO> io,
                                                  const firmware_Info& firmware, int serialNumber);

    bs_dorvak_multiprobe(std::shared_ptr<krIO> io, const firmware_Info& firmware, int serialNumber);

    AuxiliaryADC& adc() { return m_adc; }
    DACBank& dacs() { return m_dacs; }
    BoxPeripherals& peripherals() { return m_peripherals; }

    std::string GetName() const override;
    int getSupportedPortCount() override { return kBoxPorts; }
    SwitchMatrix& GetSwitchMatrix() override { return m_matrix; }
    std::shared_ptr<i2cbus> GetI2CBus() override { return m_peripherals.bus(); }
    double getTemperature() override;

    /// The serial number is that of the USB device, whatever the EEPROM holds.
    HardwareID Load() override;
    void Store(const HardwareID& id) override;

    void SignalSWTrigger(swtriggerflags_t flags) override;
    std::optional<std::uint8_t> getStreamSourceID(int portIndex, int dockIndex,
                                                  PSBDecoderType decoder,
                                                  streamsource_t source) override;

    void setREC_NRESET(int portIndex, bool released) override;
    void SetChannelCalibration(const ChannelAddress& address, CalibrationType type,
                               double value) override;
    std::optional<double> GetChannelCalibration(const ChannelAddress& address,
                                                CalibrationType type) override;

    void setEmulatorSyncPattern(const SyncPattern& pattern) override;
    SyncPattern getEmulatorSyncPattern() override;

    void WavePlayer_Arm(bool repeat) override;
    void WavePlayer_WriteBuffer(std::span<const std::int16_t> samples) override;
    void WavePlayer_SetSampleFrequency(double hertz) override { m_dacs.setSampleRate(hertz); }
    double WavePlayer_GetSampleFrequency() override { return m_dacs.sampleRate(); }

private:
    bool OnOpen() override;
    void OnOpened() override;
    void OnClose() override;
    bool OnStartStream() override;
    void OnStopStream() override;
    std::unique_ptr<bscport> CreatePort(int index) override;
    int OnSetSyncClock(int periodMs) override;
    void ConfigureEmulationMode(SlotEmulationMode mode) override;
    void ConfigureEmulationType(SlotEmulatorType type) override;

    void initializeBoard();
    void resetSwitchMatrix();
    void initializeAnalog();
    void stopWavePlayer();

    void ArmSystem();
    /// Stops the wave player, which then waits for its trigger.
    void Start();
    /// Both let their trigger through with `enable`, and mute it without.
    void MuteAcquisitionTrigger(bool enable);
    void MuteWaveplayerTrigger(bool enable);
    void switchGate(SwitchMatrix::Output trigger, Field muted, bool enable, bool heedsInversion);

    int m_serialNumber;
    BoxPeripherals m_peripherals{sharedIO()};
    AuxiliaryADC m_adc{io()};
    DACBank m_dacs{io()};
    DVSwitchMatrix m_matrix{io(), m_dacs};
    ChannelCalibration m_calibration{*this, "bs_dorvak_multiprobe", /*hasKRxFunctions*/ true};
    std::optional<StreamBinding> m_adcBinding;
    bool m_hasWave = false;
};

} // namespace Karvelonite
