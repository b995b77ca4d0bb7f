#pragma once

#include "bus/flashdevice.h"
#include "device/basestation.h"
#include "device/identity.h"

namespace Karvelonite {

/// A PXIe card's connect board, which carries the ports. It is no child of its basestation, which
/// opens and closes it itself and passes most of its own operations on to it.
class bsconnect : public krobject, public NonVolatileStore<HardwareID>
{
public:
    /// The session that disarms a board.
    static constexpr std::uint8_t kNoSession = 0;

    bsconnect(basestation& station, const firmware_Info& firmware);

    const firmware_Info& firmware() const { return m_firmware; }

    /// The board's flash, just reset. Any firmware gives access to it.
    flashdevice openFlash() const;
    HardwareID Load() final;
    void Store(const HardwareID& id) final;
    virtual void bist_EEPROM() = 0;

    /// Arms the board for a session.
    virtual void writeHandshakeRegister(std::uint8_t session) = 0;

    virtual int getSupportedPortCount() = 0;
    virtual std::unique_ptr<bscport> CreatePort(int index) = 0;
    virtual void setREC_NRESET(int portIndex, bool released) = 0;
    virtual std::optional<std::uint8_t> getStreamSourceID(int portIndex, int dockIndex,
                                                          PSBDecoderType decoder,
                                                          streamsource_t source) = 0;
    virtual void SetChannelCalibration(const ChannelAddress& address, CalibrationType type,
                                       double value) = 0;
    virtual std::optional<double> GetChannelCalibration(const ChannelAddress& address,
                                                        CalibrationType type) = 0;

    virtual void ConfigureEmulationMode(SlotEmulationMode mode) = 0;
    virtual void ConfigureEmulationType(SlotEmulatorType type) = 0;
    virtual void setEmulatorSyncPattern(const SyncPattern& pattern);
    virtual SyncPattern getEmulatorSyncPattern();

    virtual double getTemperature();

protected:
    basestation& station() const { return m_station; }
    regIO& io() const { return m_station.io(); }

private:
    basestation& m_station;
    firmware_Info m_firmware;
};

/// Stands for a board whose firmware has no driver here, so that its flash can still be reached.
class bsconnect_fallback final : public bsconnect
{
public:
    using bsconnect::bsconnect;

    void bist_EEPROM() override;
    void writeHandshakeRegister(std::uint8_t) override {}

    int getSupportedPortCount() override { return 0; }
    std::unique_ptr<bscport> CreatePort(int index) override;
    void setREC_NRESET(int portIndex, bool released) override;
    std::optional<std::uint8_t> getStreamSourceID(int, int, PSBDecoderType, streamsource_t) override
    {
        return std::nullopt;
    }
    void SetChannelCalibration(const ChannelAddress& address, CalibrationType type,
                               double value) override;
    std::optional<double> GetChannelCalibration(const ChannelAddress& address,
                                                CalibrationType type) override;

    void ConfigureEmulationMode(SlotEmulationMode) override {}
    void ConfigureEmulationType(SlotEmulatorType) override {}
};

} // namespace Karvelonite
