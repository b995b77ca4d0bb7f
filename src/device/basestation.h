#pragma once

#include "core/krobject.h"
#include "device/emulation.h"
#include "device/psb.h"
#include "device/switchmatrix.h"
#include "transport/filestreamsink.h"
#include "transport/regio.h"
#include "transport/streamsource.h"

#include <array>
#include <memory>
#include <optional>

namespace Karvelonite {

class bscport;
class i2cbus;
class StreamProcessor;

struct ChannelAddress
{
    int port; ///< counted from 1
    int dock; ///< counted from 1
    int channel;
};

/// The corrections that a basestation applies to a channel's samples.
enum class CalibrationType : std::uint32_t
{
    apGain,
    lfpGain,
    apOffset,
    lfpOffset,
    apThreshold,
    lfpThreshold,
};

/// The widths of the offset and threshold fields of a channel's calibration register.
inline constexpr int kOffsetBits = 6;
inline constexpr int kThresholdBits = 10;

/// Whether a channel's calibration register holds `value` as a correction of `type`. A gain
/// register keeps minus the factor in Q2.14, whose codes run from -2 to just below +2; a factor
/// fits when -2 < factor < 2, so that it fits with either sign and reads back as it was written.
/// An offset or a threshold loses its fraction. A first-generation probe sends it as the low 16
/// bits of its number, read unsigned, so that 65535 stands for -1; it fits when its field reads
/// that number back, signed or unsigned: an offset from -32 to 63, a threshold from -512 to 1023.
bool holdsCalibration(CalibrationType type, double value);

/// What the open sources of a basestation send, all together.
struct StreamLoad
{
    int sources = 0;
    std::uint32_t payload = 0;   ///< bytes in one packet of every source
    std::uint32_t bandwidth = 0; ///< bytes a second

    void add(const StreamSourceProperty& source, bool packed, bool adcMode, unsigned wordSizeCode);
};

struct BufferProperties
{
    std::size_t size;
    int count;
};

/// Refuses the calling operation of a basestation or a port.
[[noreturn]] inline void notOnThisPlatform(const Origin& origin = Origin{
                                               std::source_location::current()})
{
    origin.fail(NOTSUPPORTED, "Not supported on this platform");
}

/// The root of a device tree: owns the link to the hardware, the data stream and the ports.
/// What a platform does not override is refused with NOTSUPPORTED.
class basestation : public krobject
{
public:
    static constexpr int kMostPorts = 4;

    basestation(std::shared_ptr<krIO> io, const firmware_Info& firmware);
    ~basestation() override;

    krIO& io() const { return *m_io; }
    const std::shared_ptr<krIO>& sharedIO() const { return m_io; }
    const firmware_Info& firmware() const { return m_firmware; }
    const std::shared_ptr<StreamProcessor>& streamProcessor() const { return m_streamProcessor; }

    const basestationID& id() const { return m_id; }
    void setID(const basestationID& id) { m_id = id; }
    /// -1 while it is not mapped.
    int slot() const { return m_slot; }
    void setSlot(int slot) { m_slot = slot; }

    /// At most kMostPorts.
    virtual int getSupportedPortCount() = 0;
    /// Creates the port when it is first asked for. `index` counts from 0.
    bscport& getPort(int index);
    /// Null for a port that nobody has asked for.
    bscport* existingPort(int index) const { return m_ports.at(index).get(); }

    /// Does nothing if the stream is in that state already. After a failure it can be repeated.
    void EnableStream(bool on);
    /// Starts a new session.
    void RestartStream();
    /// Why the stream ended by itself, if it has since it was last started: an arm starts afresh.
    std::optional<std::string> streamFailure() const;
    virtual void SignalSWTrigger(swtriggerflags_t flags);
    /// The source byte in the packets of a probe's stream, if this basestation carries it.
    virtual std::optional<std::uint8_t> getStreamSourceID(int portIndex, int dockIndex,
                                                          PSBDecoderType decoder,
                                                          streamsource_t source) = 0;
    static BufferProperties CalculateBufferProperties(const StreamLoad& load);

    void setSyncClock_ms(int period);
    void setSyncClockFrequency(double hertz);
    int getSyncClockPeriod() const { return m_syncClockPeriodMs; }
    double getSyncClockFrequency() const { return 1000.0 / m_syncClockPeriodMs; }
    virtual SwitchMatrix& GetSwitchMatrix();

    /// Drives the reset line of the probes on a port.
    virtual void setREC_NRESET(int portIndex, bool released);
    virtual void SetChannelCalibration(const ChannelAddress& address, CalibrationType type,
                                       double value);
    /// Nothing where the port's decoder has no calibration registers.
    virtual std::optional<double> GetChannelCalibration(const ChannelAddress& address,
                                                        CalibrationType type);

    void setEmulationMode(SlotEmulationMode mode);
    void setEmulatorType(SlotEmulatorType type);
    SlotEmulationMode emulationMode() const { return m_emulationMode; }
    SlotEmulatorType emulatorType() const { return m_emulatorType; }
    /// Ends all emulation, closing the ports to do so.
    void resetEmulation();
    virtual void setEmulatorSyncPattern(const SyncPattern& pattern);
    virtual SyncPattern getEmulatorSyncPattern();

    /// In degrees Celsius.
    virtual double getTemperature();
    virtual std::shared_ptr<i2cbus> GetI2CBus();

protected:
    /// Disconnects the switch matrix and stops the stream, whose thread ends whatever fails.
    void OnClose() override;

    virtual std::unique_ptr<bscport> CreatePort(int index);
    /// Returns the period that the hardware took.
    virtual int OnSetSyncClock(int periodMs);
    virtual void ConfigureEmulationMode(SlotEmulationMode mode);
    virtual void ConfigureEmulationType(SlotEmulatorType type);

    /// The platform's two halves of EnableStream(). Starting answers false when no source is open.
    virtual bool OnStartStream() { return false; }
    virtual void OnStopStream() {}

    /// Sums up the open probes and the enabled motion sensors, for words of
    /// (`wordSizeCode` + 1) x 32 bits.
    StreamLoad TryGetOpenPort(unsigned wordSizeCode);
    /// Counts the session up in the hardware's register, and makes the stream processor follow.
    std::uint8_t beginSession(std::uint32_t sessionRegister);
    void startReceiving(const StreamLoad& load);
    void stopReceiving();

private:
    void abandonStream() noexcept;

    std::shared_ptr<krIO> m_io;
    std::shared_ptr<krStreamProvider> m_streamProvider;
    std::shared_ptr<StreamProcessor> m_streamProcessor;
    FileStreamSink m_fileSink;
    std::array<std::unique_ptr<bscport>, kMostPorts> m_ports;
    firmware_Info m_firmware;
    basestationID m_id{};
    int m_slot = -1;
    int m_syncClockPeriodMs = 0;
    SlotEmulationMode m_emulationMode = SlotEmulationMode::Off;
    SlotEmulatorType m_emulatorType = SlotEmulatorType::KR2;
    bool m_streaming = false;
};

} // namespace Karvelonite
