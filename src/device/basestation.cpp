#include "device/basestation.h"

#include "core/numeric.h"
#include "core/parameters.h"
#include "core/scopeexit.h"
#include "device/bscport.h"
#include "device/flex.h"
#include "device/headstage.h"
#include "device/probe.h"
#include "transport/streamprocessor.h"
#include "transport/streamprovider.h"

#include <algorithm>
#include <iomanip>

namespace Karvelonite {
namespace {

/// Room behind each buffer, so that a whole kr_packet_t can be read from any packet in it.
constexpr std::size_t kSpareBytes = sizeof(kr_packet_t);

/// The hardware counts half periods, in milliseconds, in 14 bits.
constexpr int kLongestHalfPeriodMs = 16383;

constexpr std::size_t ceilDivide(std::size_t value, std::size_t divisor)
{
    return (value + divisor - 1) / divisor;
}

void addSourcesOf(bscport& port, unsigned wordSizeCode, StreamLoad& load)
{
    const bool packed = port.IsPackedEnabled();
    headstage* const attached = port.detectHeadStage();
    if (!attached)
        return;

    if (attached->isIMUEnabled())
        load.add(IMUProbe::kStream, packed, port.isADCMode(), wordSizeCode);

    for (int dock = 0; dock < attached->getDockCount(); ++dock) {
        flex* const docked = attached->tryGetFlex(dock);
        probe* const device = docked && docked->isOpen() ? docked->tryGetProbe() : nullptr;
        // A probe without a driver can be open, but is no source.
        const auto* source = dynamic_cast<const StreamSourceProperty*>(device);
        if (source && device->isOpen())
            load.add(*source, packed, port.isADCMode(), wordSizeCode);
    }
}

/// Whether an offset or a threshold, sent as a 16-bit number read unsigned, reads back from a field
/// of `width` bits as that number, which may be negative: 65535 stands for -1.
bool fitsAsSent(double value, int width)
{
    constexpr double kSentValues = 0x1'0000;
    if (!(value > -kSentValues && value < kSentValues))
        return false;
    const auto sent = static_cast<std::int32_t>(value);
    return fitsSignedOrUnsigned(sent >= 0x8000 ? sent - 0x1'0000 : sent, width);
}

} // namespace

void StreamLoad::add(const StreamSourceProperty& source, bool packed, bool adcMode,
                     unsigned wordSizeCode)
{
    ++sources;
    payload += source.PayloadSize(packed, adcMode, wordSizeCode);
    bandwidth += source.Bandwidth(packed, adcMode, wordSizeCode);
}

basestation::basestation(std::shared_ptr<krIO> io, const firmware_Info& firmware)
    : krobject(nullptr),
      m_io(std::move(io)),
      m_streamProvider(m_io->getStreamProvider()),
      m_streamProcessor(std::make_shared<StreamProcessor>()),
      m_firmware(firmware)
{
    m_streamProvider->AddConsumer(*m_streamProcessor);
    m_streamProvider->AddConsumer(m_fileSink);
}

basestation::~basestation()
{
    abandonStream();
    m_streamProvider->RemoveConsumer(*m_streamProcessor);
    m_streamProvider->RemoveConsumer(m_fileSink);
}

void basestation::OnClose()
{
    const ScopeFailure stopAnyway{[this] { abandonStream(); }};
    here().trace("Disconnecting all switchmatrix outputs");
    GetSwitchMatrix().clearAllOutputs();
    EnableStream(false);
}

bscport& basestation::getPort(int index)
{
    // Every packet read comes this way, and some boards keep their port count in a register.
    if (index >= 0 && index < kMostPorts && m_ports[index])
        return *m_ports[index];

    if (index < 0 || index >= getSupportedPortCount())
        fail(WRONG_PORT, "port index ", static_cast<std::uint32_t>(index), " out of bound ");
    m_ports.at(index) = CreatePort(index);
    if (!m_ports[index])
        fail(WRONG_PORT, "Could not create port with index ", index);
    return *m_ports[index];
}

void basestation::EnableStream(bool on)
{
    if (on == m_streaming)
        return;
    if (on) {
        const ScopeFailure undo{[this] { abandonStream(); }};
        m_streaming = OnStartStream();
    } else {
        OnStopStream();
        m_streaming = false;
    }
}

void basestation::RestartStream()
{
    EnableStream(false);
    EnableStream(true);
}

std::optional<std::string> basestation::streamFailure() const
{
    return m_streamProvider->failure();
}

StreamLoad basestation::TryGetOpenPort(unsigned wordSizeCode)
{
    StreamLoad load;
    for (const auto& port : m_ports)
        if (port && port->isOpen())
            addSourcesOf(*port, wordSizeCode, load);
    return load;
}

std::uint8_t basestation::beginSession(std::uint32_t sessionRegister)
{
    const auto session = static_cast<std::uint8_t>((m_io->Read(sessionRegister) + 1) % 16);
    m_io->Write(sessionRegister, session);
    m_streamProcessor->setSession(session);
    return session;
}

BufferProperties basestation::CalculateBufferProperties(const StreamLoad& load)
{
    constexpr std::size_t kAlignment = 64;
    constexpr std::size_t kFewestBuffers = 4;
    constexpr std::size_t kLargestRing = std::size_t{256} << 20;

    const double latencyBytes =
        krglobalsettings::instance().streamLatencyUs() / 1e6 * load.bandwidth;
    const auto packetSets = static_cast<std::size_t>(std::ceil(latencyBytes / load.payload));
    const std::size_t size = ceilDivide(packetSets * load.payload, kAlignment) * kAlignment;

    // The count grows with the size, so the ring would grow with the square of the latency.
    const std::size_t affordable = kLargestRing / (size + kSpareBytes);
    const std::size_t count =
        std::max(kFewestBuffers, std::min(ceilDivide(size, sizeof(kr_packet_t)), affordable));

    here().trace("Buffer size: ", size, " Bytes");
    here().trace("Buffer count: ", count);
    here().trace("Input delay: ", std::setprecision(3),
                 static_cast<double>(size) * 1e6 / load.bandwidth, " us");
    return {size, static_cast<int>(count)};
}

void basestation::startReceiving(const StreamLoad& load)
{
    const auto [size, count] = CalculateBufferProperties(load);
    m_streamProvider->start(count, size, kSpareBytes);
}

void basestation::stopReceiving()
{
    m_streamProvider->stop();
}

void basestation::abandonStream() noexcept
{
    tolerate<std::exception>([this] { stopReceiving(); });
    m_streaming = false;
}

void basestation::setSyncClock_ms(int period)
{
    if (period % 2 != 0)
        fail(PARAMETER_INVALID, "Sync clock period has to be an even number: ", period);
    if (period / 2 < 1 || period / 2 > kLongestHalfPeriodMs)
        fail(PARAMETER_INVALID, "Sync clock period is out of bounds: ", period);
    m_syncClockPeriodMs = OnSetSyncClock(period);
}

void basestation::setSyncClockFrequency(double hertz)
{
    constexpr double kLowest = 1000.0 / (2 * kLongestHalfPeriodMs);
    constexpr double kHighest = 500;
    if (!inRange(hertz, kLowest, kHighest))
        fail(PARAMETER_INVALID, "Frequency must be greater than ", kLowest, " and less than ",
             kHighest, " Hz");
    setSyncClock_ms(static_cast<int>(std::lround(1000 / hertz)));
}

void basestation::setEmulationMode(SlotEmulationMode mode)
{
    ConfigureEmulationMode(mode);
    m_emulationMode = mode;
}

void basestation::setEmulatorType(SlotEmulatorType type)
{
    ConfigureEmulationType(type);
    m_emulatorType = type;
}

void basestation::resetEmulation()
{
    setEmulationMode(SlotEmulationMode::Off);
    for (const auto& port : m_ports) {
        if (port) {
            port->close();
            port->setEmulationMode(PortEmulationMode::none);
        }
    }
    setEmulatorType(SlotEmulatorType::KR2);
}

SwitchMatrix& basestation::GetSwitchMatrix()
{
    static SwitchMatrix empty;
    return empty;
}

std::unique_ptr<bscport> basestation::CreatePort(int)
{
    fail(NOTSUPPORTED, "Not supported");
}

int basestation::OnSetSyncClock(int)
{
    fail(NOTSUPPORTED, "Not supported");
}

void basestation::ConfigureEmulationMode(SlotEmulationMode mode)
{
    if (mode != SlotEmulationMode::Off)
        fail(NOTSUPPORTED, "Not supported");
}

void basestation::ConfigureEmulationType(SlotEmulatorType)
{
    fail(NOTSUPPORTED, "Not supported");
}

bool holdsCalibration(CalibrationType type, double value)
{
    switch (type) {
    case CalibrationType::apGain:
    case CalibrationType::lfpGain: return std::abs(value) < 2.0;
    case CalibrationType::apOffset:
    case CalibrationType::lfpOffset: return fitsAsSent(value, kOffsetBits);
    case CalibrationType::apThreshold:
    case CalibrationType::lfpThreshold: return fitsAsSent(value, kThresholdBits);
    }
    return false;
}

// clang-format off
void basestation::SignalSWTrigger(swtriggerflags_t) { notOnThisPlatform(); }
void basestation::setREC_NRESET(int, bool) { notOnThisPlatform(); }
void basestation::SetChannelCalibration(const ChannelAddress&, CalibrationType, double) { notOnThisPlatform(); }
std::optional<double> basestation::GetChannelCalibration(const ChannelAddress&, CalibrationType) { notOnThisPlatform(); }
void basestation::setEmulatorSyncPattern(const SyncPattern&) { notOnThisPlatform(); }
SyncPattern basestation::getEmulatorSyncPattern() { notOnThisPlatform(); }
double basestation::getTemperature() { notOnThisPlatform(); }
std::shared_ptr<i2cbus> basestation::GetI2CBus() { notOnThisPlatform(); }
// clang-format on

} // namespace Karvelonite
