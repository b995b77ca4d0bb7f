#pragma once

#include "basestation/pxi/bsconnect.h"
#include "basestation/pxi/switchmatrixpxi.h"

namespace Karvelonite {

/// The PXIe card: a carrier with the stream and the triggers, and a connect board with the ports.
class basestation_PXI : public basestation, public NonVolatileStore<HardwareID>
{
public:
    /// Null for a carrier that is not ours.
    static std::unique_ptr<basestation> TryCreate(std::shared_ptr<krIO> io,
                                                  const firmware_Info& firmware);

    /// Boots the connect board.
    basestation_PXI(std::shared_ptr<krIO> io, const firmware_Info& firmware);

    bsconnect& getBSC() const { return *m_board; }

    /// A new image takes effect at the next boot.
    void UpdateBSFirmware(const char* fileName, kr_progresscallback_t progress);
    void UpdateBSCFirmware(const char* fileName, kr_progresscallback_t progress);

    void SignalSWTrigger(swtriggerflags_t flags) override;
    SwitchMatrix& GetSwitchMatrix() override { return m_matrix; }
    double getTemperature() override;

    // The board does the rest.
    HardwareID Load() override { return m_board->Load(); }
    void Store(const HardwareID& id) override { m_board->Store(id); }
    int getSupportedPortCount() override { return m_board->getSupportedPortCount(); }
    std::optional<std::uint8_t> getStreamSourceID(int portIndex, int dockIndex,
                                                  PSBDecoderType decoder,
                                                  streamsource_t source) override;
    void setREC_NRESET(int portIndex, bool released) override;
    void SetChannelCalibration(const ChannelAddress& address, CalibrationType type,
                               double value) override;
    std::optional<double> GetChannelCalibration(const ChannelAddress& address,
                                                CalibrationType type) override;
    void setEmulatorSyncPattern(const SyncPattern& pattern) override;
    SyncPattern getEmulatorSyncPattern() override { return m_board->getEmulatorSyncPattern(); }

private:
    void OnOpened() override;
    void OnClose() override;
    bool OnStartStream() override;
    void OnStopStream() override;
    int OnSetSyncClock(int periodMs) override;

    std::unique_ptr<bscport> CreatePort(int index) override;
    void ConfigureEmulationMode(SlotEmulationMode mode) override;
    void ConfigureEmulationType(SlotEmulatorType type) override;

    std::uint8_t nextSession();

    SwitchMatrixPXI m_matrix;
    std::unique_ptr<bsconnect> m_board;
};

/// A card whose carrier firmware is too old to record with, but can be updated.
class basestation_PXI_fallback final : public basestation_PXI
{
public:
    using basestation_PXI::basestation_PXI;

    int getSupportedPortCount() override { return 0; }
};

} // namespace Karvelonite
