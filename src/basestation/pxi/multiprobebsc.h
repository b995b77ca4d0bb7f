#pragma once

#include "basestation/common/headstagesupply.h"
#include "basestation/pxi/acquisitionboard.h"

namespace Karvelonite {

/// The connect board with up to four ports. One supply serves them all, and is on for as long as
/// the board is open.
class multiprobe_bsc final : public AcquisitionBoard
{
public:
    /// Null unless the firmware is this board's, and new enough.
    static std::unique_ptr<bsconnect> TryCreate(basestation& station, const firmware_Info& firmware,
                                                std::uint32_t geographicAddress);

    multiprobe_bsc(basestation& station, const firmware_Info& firmware);

    int getSupportedPortCount() override { return m_portCount; }
    std::unique_ptr<bscport> CreatePort(int index) override;

    void ConfigureEmulationMode(SlotEmulationMode mode) override;
    void ConfigureEmulationType(SlotEmulatorType type) override;
    void setEmulatorSyncPattern(const SyncPattern& pattern) override;
    SyncPattern getEmulatorSyncPattern() override;

    /// A closed board keeps the value for when it opens.
    void SetHeadstageVoltage(double volts);
    double GetHeadstageVoltage();
    /// Sets `volts`, or more if a headstage on any port needs more to stream.
    void supplyAtLeast(double volts);

private:
    bool OnOpen() override;
    void OnClose() override;

    void setHSDACVoltage(double volts);
    void switchRailOn();
    void switchRailOff();
    /// For an open or a close that has failed: nobody would close the board again to do it.
    void switchRailOffRegardless() noexcept;

    int m_portCount;
    double m_volts = kDefaultHeadstageVolts;
    SupplyTiming m_timing;
};

class port_PXI_multiprobe final : public BoardPort
{
public:
    port_PXI_multiprobe(basestation& station, multiprobe_bsc& board, int index);

    void SetHeadstageVoltage(double volts) override { m_board.SetHeadstageVoltage(volts); }
    double GetHeadstageVoltage() override { return m_board.GetHeadstageVoltage(); }
    void SetStartupVoltage(const headstage& attached) override;
    void SetStreamingVoltage(const headstage& attached) override;

private:
    bool OnOpen() override;
    void OnClose() override;

    multiprobe_bsc& m_board;
};

} // namespace Karvelonite
