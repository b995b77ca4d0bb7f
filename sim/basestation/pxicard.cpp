/*
 * Models a PXIe carrier with a connect board on it, as a host meets them through mapped registers.
 * Writes to the carrier's control register and session changes on the board both end in
 * followArming(), which arms or stops the stream. While the stream runs, buildBatch() turns
 * lanes() into packets, on the engine thread once buildAhead() has been called.
 */
#include "sim/basestation/pxicard.h"

#include "sim/core/violation.h"

namespace sim {
namespace {

constexpr std::uint32_t kSession = 0x3F00'0000;
constexpr std::uint32_t kName = 0x8000'0000;
constexpr std::uint32_t kGeographicAddress = 0x8000'00EC;
constexpr std::uint32_t kVersion = 0x8000'00FC;
constexpr std::uint32_t kTemperature = 0x8000'1200;
constexpr std::uint32_t kSpi = 0xE000'D000;

constexpr std::uint8_t kStatusBit = 0x40;

/// More than all the host's reads hold at the default latency, 13 of 64 packets, so that the
/// engine can fill each one as it is queued.
constexpr std::size_t kBuiltAheadBytes = 1 << 20;
/// A full card sends some 50 packets in this time.
constexpr auto kEngineRest = 100us;

} // namespace

PxiCard::PxiCard(int deviceIndex, std::uint32_t geographicAddress, Board kind)
    : PciDevice(deviceIndex), triggers(registers, stream, [this] { followArming(); })
{
    registers.map(kSession, m_session);
    registers.mapText(kName, firmware.name);
    registers.map(kGeographicAddress, [this, geographicAddress] {
        ++m_addressReads;
        return geographicAddress;
    });
    registers.map(kVersion, [this] { return firmware.version; });
    registers.map(kTemperature, [this] { return temperatureRegister; });
    registers.map(kSpi, ProcessorQspi::kBytes, m_spi);

    if (kind == Board::multiprobe)
        m_board = std::make_unique<MultiprobeBoard>(registers);
    else
        m_board = std::make_unique<OpticalBoard>(registers);
    m_board->onSession = [this] { followArming(); };
    m_board->onHang = [this] { m_hungLink = timesOpened; };
}

void PxiCard::followArming()
{
    // Session 0 stands for not streaming, whether the carrier's bit is clear or the board has no
    // session. Because only a change from m_armedSession acts, a control write that merely alters
    // the SMA polarity does not rearm a running stream.
    const std::uint32_t session = triggers.streaming() ? m_board->session() : 0;
    if (session == m_armedSession)
        return;
    m_armedSession = session;
    if (session == 0) {
        stream.stop();
        return;
    }
    if (session != m_session)
        violation("the board has session ", session, " and the carrier ", m_session);
    stream.setSession(static_cast<std::uint8_t>(session));
    stream.arm();
}

std::vector<Lane> PxiCard::lanes()
{
    stream.setStatus(triggers.statusBit() ? kStatusBit : 0);
    return m_board->lanes();
}

bool PxiCard::responds() const
{
    // An empty m_hungLink equals no count, so a card that never hung responds. After a hang the
    // card stays silent only while timesOpened keeps the value noted then.
    return !m_board->isRecovering() && m_hungLink != timesOpened;
}

void PxiCard::buildAhead()
{
    if (m_engine.joinable())
        return;
    stream.pipe().useEngine();
    m_engine = std::jthread{[this](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const bool filled = stream.pipe().fillNextRead();
            // Filling and building are both tried in each round, so a filled read does not hold up
            // building. The engine rests only when neither had anything to do.
            const bool built = stream.pipe().bytesWaiting() < kBuiltAheadBytes && buildBatch();
            if (filled || built)
                continue;
            stream.pipe().wakeHost();
            std::this_thread::sleep_for(kEngineRest);
        }
    }};
}

bool PxiCard::buildBatch()
{
    // The lock covers one batch and is released between rounds, so the engine does not hold it
    // while it sleeps.
    const std::lock_guard lock{mutex};
    return stream.isRunning() && stream.produce(lanes());
}

} // namespace sim
