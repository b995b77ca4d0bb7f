/*
 * Joins the packets of the AP and LFP queues into records, each made of several AP sets and one
 * LFP set. Read() first counts how many records both queues can fill, then takes them one at a
 * time; GetStatus() reports in the same unit.
 */
#include "probe/gen1/gen1probe.h"

namespace Karvelonite {
namespace {

constexpr int kSetsPerRecord = std::extent_v<decltype(electrodePacket::ap)>;

int wholeRecords(int apPackets, int lfpPackets)
{
    // The scarcer band decides. Were there 12 sets to a record, 30 AP packets and 3 LFP packets
    // would make min(2, 3) = 2 records.
    return std::min(apPackets / kSetsPerRecord, lfpPackets);
}

/// What a short packet lacks reads as zero, not as whatever its slot in the queue held before.
void unpackSet(const QueuedPacket& packet, std::int16_t* set, int channels)
{
    // The limit keeps a packet with more samples than the probe has channels from writing past the
    // set.
    const int count = unpackPacket(packet, set, std::min<int>(packet.header.sampleCount, channels));
    std::fill(set + count, set + channels, 0);
}

/// False if the queues have been emptied, by arming, since they were counted.
bool takeRecord(ProbeQueue& ap, ProbeQueue& lfp, electrodePacket& record, int channels)
{
    const auto storeLFP = [&](const QueuedPacket& packet) {
        unpackSet(packet, record.lfp, channels);
    };
    int set = 0;
    const auto storeAP = [&](const QueuedPacket& packet) {
        unpackSet(packet, record.ap[set], channels);
        record.timestamp[set] = packet.header.timestamp;
        record.status[set] = packet.header.status;
        ++set;
    };
    // If the LFP queue yields nothing, the AP queue is left untouched. A record cut short may be
    // partly written, and the caller must not count it.
    return lfp.drain(1, storeLFP) == 1 && ap.drain(kSetsPerRecord, storeAP) == kSetsPerRecord;
}

} // namespace

std::optional<int> gen1probe::queueIndex(streamsource_t source, const char* operation) const
{
    // The source's own value serves as the index of its queue.
    if (source == SOURCE_AP || source == SOURCE_LFP)
        return source;
    if (m_model.warnsOfUnknownSource)
        origin(operation).warning("Unsupported stream source for probe: ", source);
    return std::nullopt;
}

int gen1probe::Read(electrodePacket* out, int max)
{
    const auto ap = queue(SOURCE_AP);
    const auto lfp = queue(SOURCE_LFP);
    if (!ap || !lfp)
        return 0;

    // A max of zero or less reads nothing.
    const int wanted = std::min(wholeRecords(ap->filled(), lfp->filled()), max);
    int count = 0;
    while (count < wanted && takeRecord(*ap, *lfp, out[count], m_model.channelCount))
        ++count;
    return count;
}

void gen1probe::GetStatus(int* filled, int* free) const
{
    // These start at zero, so a missing queue makes both results 0.
    int apFilled = 0;
    int apFree = 0;
    int lfpFilled = 0;
    int lfpFree = 0;
    if (const auto ap = queue(SOURCE_AP))
        ap->GetStatus(&apFilled, &apFree);
    if (const auto lfp = queue(SOURCE_LFP))
        lfp->GetStatus(&lfpFilled, &lfpFree);

    if (filled)
        *filled = wholeRecords(apFilled, lfpFilled);
    if (free)
        *free = wholeRecords(apFree, lfpFree);
}

} // namespace Karvelonite
