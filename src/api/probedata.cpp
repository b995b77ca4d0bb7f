/*
 * Lets an application fetch a probe's recorded data, either by polling or through a callback. The
 * polling reads go through readStreamQueue(), which tells an empty queue from a stream that has
 * stopped, and counted() passes their number to the caller. Packets of a chosen stream source come
 * from the probe itself; electrode packets need a probe that also implements
 * ReadPort<electrodePacket>.
 */
#include "api/packetcallback.h"
#include "api/queueread.h"
#include "api/walk.h"

namespace Karvelonite {
namespace {

// Casts sideways from the probe to its electrode packet interface, which not every probe has. As
// two exports share this helper, `caller` carries the export's name into the NOTSUPPORTED message.
// The reference belongs to the probe and is meant for use within the call.
ReadPort<electrodePacket>& electrodeDataAt(int slot, int port, int dock, const char* caller)
{
    auto* const records = dynamic_cast<ReadPort<electrodePacket>*>(&probeAt(slot, port, dock));
    if (!records)
        Origin{caller}.fail(NOTSUPPORTED, caller, " not supported on probe (slot:", slot,
                            ", port:", port, ", dock:", dock, ")");
    return *records;
}

} // namespace

KR_ErrorCode readPackets(int slot, int port, int dock, streamsource_t source, PacketInfo* info,
                         std::int16_t* samples, int channels, int maxPackets, int* packetsRead)
{
    return counted(packetsRead, [&] {
        // Asking for less than one packet ends here with a count of 0, before the slot or the
        // probe is looked up, so it succeeds even for a slot that does not exist.
        if (maxPackets < 1)
            return 0;
        return readStreamQueue(slot, maxPackets, [&] {
            return probeAt(slot, port, dock)
                .ReadPackets(source, info, samples, channels, maxPackets);
        });
    });
}

KR_ErrorCode readPacket(int slot, int port, int dock, streamsource_t source, PacketInfo* info,
                        std::int16_t* samples, int channels, int* sampleCount)
{
    return counted(sampleCount, [&] {
        // The packet is read into a zeroed local record. This lets the caller pass a null info,
        // leaves info untouched when the queue was empty, and makes the returned sample count 0 in
        // that case.
        PacketInfo record{};
        const int count = readStreamQueue(slot, 1, [&] {
            return probeAt(slot, port, dock).ReadPackets(source, &record, samples, channels, 1);
        });
        if (count == 1)
            deliver(info, record);
        return record.sampleCount;
    });
}

KR_ErrorCode getPacketFifoStatus(int slot, int port, int dock, streamsource_t source,
                                 int* filledCount, int* freeCount)
{
    return guarded(
        [&] { probeAt(slot, port, dock).GetFifoStatus(source, filledCount, freeCount); });
}

KR_ErrorCode readElectrodeData(int slot, int port, int dock, electrodePacket* packets,
                               int* packetsRead, int maxPackets)
{
    return counted(packetsRead, [&] {
        auto& records = electrodeDataAt(slot, port, dock, "readElectrodeData");
        // The probe is checked first, so an unsupported probe is refused even when no packets are
        // asked for. The buffer is needed only if something may be written to it.
        if (maxPackets > 0)
            required(packets, "packets");
        return readStreamQueue(slot, maxPackets, [&] { return records.Read(packets, maxPackets); });
    });
}

KR_ErrorCode getElectrodeDataFifoState(int slot, int port, int dock, int* filledCount,
                                       int* freeCount)
{
    return guarded([&] {
        electrodeDataAt(slot, port, dock, "getElectrodeDataFifoState")
            .GetStatus(filledCount, freeCount);
    });
}

KR_ErrorCode createProbePacketCallback(int slot, int port, int dock, streamsource_t source,
                                       kr_handle_t* handle, kr_packetcallback_t callback,
                                       const void* user)
{
    return guarded([&] {
        // The source is resolved before anything is created, so a source the probe does not know
        // fails without leaving a callback behind. The callback is then attached to the slot's
        // basestation, not to the probe.
        const auto sourceID = probeAt(slot, port, dock).TryGetStreamSourceID(source);
        if (!sourceID)
            fail(UNKNOWN_STREAMSOURCE, "Unknown stream source", source, ".");
        createPacketCallback(basestationAt(slot), sourceID, handle, callback, user);
    });
}

} // namespace Karvelonite
