/*
 * Builds the simulated cards and gives the benchmark its hold on them. buildDefaultRig() fills the
 * static array behind cardIn() with pointers into the simulator, and the functions of chassis look
 * their card up there, so they work only once the rig is built. Two members of FullCard link
 * threads: the host's waiting thread leaves its identity in streamThread, and allow() raises
 * allowedPackets, which the pacemaker of leaveRealTime() turns into the card's time.
 */
#include "bench/load/chassis.h"

#include "sim/basestation/pxicard.h"
#include "sim/headstage/twodock.h"
#include "sim/standin/rig.h"

#include <limits>
#include <stdexcept>

#include <pthread.h>
#include <time.h>

namespace {

struct FullCard
{
    sim::PxiCard* device = nullptr;
    std::map<int, sim::TwoDockHeadstage*> headstages; ///< by port
    std::atomic<std::int64_t> allowedPackets = 0;
    /// The host's stream thread, as last seen waiting for a buffer.
    std::atomic<pthread_t> streamThread{};
};

FullCard& cardIn(int slot)
{
    static std::array<FullCard, chassis::kCards> cards;
    // Slots 2 to 5 become 0 to 3. Others make at() throw, slot 1 too, since -1 turns into a huge
    // index.
    return cards.at(slot - chassis::kFirstSlot);
}

} // namespace

void sim::buildDefaultRig(Computer& computer)
{
    constexpr auto kType = Gen2Probe::Type::kr2m2c;
    std::uint64_t serialNumber = Gen2Probe::kSerialNumber;

    for (int index = 0; index < chassis::kCards; ++index) {
        const int slot = chassis::kFirstSlot + index;
        auto& device = computer.attach<PxiCard>(index, slot);
        FullCard& card = cardIn(slot);
        card.device = &device;
        // Called on the thread that waits, so pthread_self() is the host's. The captured reference
        // stays good because the cards are static.
        device.stream.onHostWait = [&card] { card.streamThread = pthread_self(); };
        device.buildAhead();
        for (const int port : chassis::kHeadstagePorts) {
            // Takes this port and the next, 1 with 2 and 3 with 4, but is filed under the first,
            // so a Source has to name port 1 or 3.
            auto& headstage =
                TwoDockHeadstage::plugInto(device.port(port), kType, &device.port(port + 1));
            for (int dock = 1; dock <= chassis::kDocks; ++dock)
                headstage.dock(dock, kType, serialNumber++);
            card.headstages[port] = &headstage;
        }
    }
}

namespace chassis {

std::vector<std::int16_t> rowsOf(const Source& source)
{
    const FullCard& card = cardIn(source.slot);
    const std::lock_guard lock{card.device->mutex};
    const sim::Signal signal =
        card.headstages.at(source.port)->probe(source.dock).asic(source.base).signal().value();

    std::vector<std::int16_t> rows(std::size_t{sim::Signal::kPeriod} * kChannels);
    // Row after row: value 385 is channel 1 of row 1.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = signal.sample(i / kChannels, static_cast<int>(i % kChannels));
    return rows;
}

void prepare(int slot)
{
    sim::PxiCard& device = *cardIn(slot).device;
    const std::lock_guard lock{device.mutex};
    device.stream.prepare(device.lanes());
}

Fifo fifoOf(int slot)
{
    const sim::DataStream& stream = cardIn(slot).device->stream;
    return {stream.fifoBytes, stream.deepestBacklog(), stream.overflowedPackets()};
}

void leaveRealTime(int slot)
{
    FullCard& card = cardIn(slot);
    const std::lock_guard lock{card.device->mutex};
    // Without a limit to the FIFO, a card that runs ahead of the clock does not overflow it.
    card.device->stream.fifoBytes = std::numeric_limits<std::size_t>::max();
    // The card's time is the time that the allowed packets would take: 3000 packets make 3000 s /
    // 30,000 = 0.1 s. It stands still until allow() raises the count.
    card.device->stream.pacemaker = [&card] {
        return sim::Time{std::chrono::seconds{card.allowedPackets.load()}} / kPacketsPerSecond;
    };
}

std::chrono::nanoseconds streamThreadTime(int slot)
{
    clockid_t clock{};
    timespec time{};
    if (pthread_getcpuclockid(cardIn(slot).streamThread, &clock) != 0 ||
        clock_gettime(clock, &time) != 0)
        throw std::runtime_error{"the stream thread's clock cannot be read"};
    return std::chrono::seconds{time.tv_sec} + std::chrono::nanoseconds{time.tv_nsec};
}

void allow(int slot, std::int64_t packets)
{
    cardIn(slot).allowedPackets = packets;
}

} // namespace chassis
