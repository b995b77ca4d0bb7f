#pragma once

#include "basestation/common/cablesense.h"
#include "basestation/pxi/acquisitionboard.h"

namespace Karvelonite {

/// The connect board of the optical system. Each of its two connectors senses its cable and has a
/// regulator of its own, which its port switches.
class opto_bsc final : public AcquisitionBoard
{
public:
    /// Null unless the firmware is this board's, and new enough.
    static std::unique_ptr<bsconnect> TryCreate(basestation& station, const firmware_Info& firmware,
                                                std::uint32_t geographicAddress);

    opto_bsc(basestation& station, const firmware_Info& firmware);
    ~opto_bsc() override;

    int getSupportedPortCount() override;
    std::unique_ptr<bscport> CreatePort(int index) override;

    void ConfigureEmulationMode(SlotEmulationMode mode) override;
    void ConfigureEmulationType(SlotEmulatorType type) override;

    /// Selects the side that CheckCable() found, and powers the headstage.
    void ConfigureCable(int portIndex, CableSide side);

    // Firmware may report ports that have no connector. The rest take those too.

    /// `origin` logs the verdict.
    std::optional<CableSide> CheckCable(int portIndex, const Origin& origin) const;
    /// Returns the measured voltage. `volts` of 0 or less keep the set-point.
    double setHSLDO(int portIndex, double volts, bool enable);
    /// For a port whose open or close has failed, and that nobody would close again.
    void switchOffRegardless(int portIndex) noexcept;
    /// The set-point, in volts.
    double GetHSVSupply(int portIndex);
    /// Tells the board whether the port is in use, with a deserializer that has answered.
    void markLinked(int portIndex, bool linked);

private:
    class Connector;

    bool OnOpen() override;
    void InitDevices();
    /// Null for a port without one.
    Connector* connectorOf(int portIndex) const;

    std::shared_ptr<i2cbus> m_bus;
    MonitorBank m_monitors;
    std::vector<std::unique_ptr<Connector>> m_connectors;
};

class opto_bscport final : public BoardPort
{
public:
    opto_bscport(basestation& station, opto_bsc& board, int index);

    void SetHeadstageVoltage(double volts) override { m_board.setHSLDO(index(), volts, true); }
    double GetHeadstageVoltage() override { return m_board.GetHSVSupply(index()); }
    void SetStartupVoltage(const headstage& attached) override;
    void SetStreamingVoltage(const headstage& attached) override;

private:
    bool OnOpen() override;
    void OnClose() override;

    opto_bsc& m_board;
};

} // namespace Karvelonite
