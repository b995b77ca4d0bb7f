/*
 * Exports the calls that concern a whole basestation: opening, triggering, sync clock, identity,
 * packet callbacks and stream statistics. Each looks its station up by slot and forwards to it,
 * and keeps no state here. Calls framed by `answered` do nothing when their output is null,
 * whereas those framed by `guarded` look the station up regardless.
 */
#include "api/packetcallback.h"
#include "api/walk.h"

namespace Karvelonite {

KR_ErrorCode openBS(int slot)
{
    return guarded([&] { basestationAt(slot).open(); });
}

KR_ErrorCode closeBS(int slot)
{
    return guarded([&] { basestationAt(slot).close(); });
}

// The test is that the station opens and closes again. A failed open is returned without a close;
// after a good one the result is that of closeBS, so a station that passes does not stay open.
KR_ErrorCode bistBS(int slot)
{
    const KR_ErrorCode opened = openBS(slot);
    return opened == SUCCESS ? closeBS(slot) : opened;
}

KR_ErrorCode arm(int slot)
{
    return guarded([&] { basestationAt(slot).RestartStream(); });
}

KR_ErrorCode setSWTrigger(int slot)
{
    // Shorthand for setSWTriggerEx with only the first software trigger.
    return setSWTriggerEx(slot, SW_TRIGGER_1);
}

KR_ErrorCode setSWTriggerEx(int slot, swtriggerflags_t flags)
{
    return guarded([&] { basestationAt(slot).SignalSWTrigger(flags); });
}

KR_ErrorCode setSyncClockPeriod(int slot, int periodMs)
{
    return guarded([&] { basestationAt(slot).setSyncClock_ms(periodMs); });
}

KR_ErrorCode getSyncClockPeriod(int slot, int* periodMs)
{
    // With a null `periodMs` this succeeds even for a slot that has no station.
    return answered(periodMs, [&] { return basestationAt(slot).getSyncClockPeriod(); });
}

KR_ErrorCode setSyncClockFrequency(int slot, double hertz)
{
    return guarded([&] { basestationAt(slot).setSyncClockFrequency(hertz); });
}

KR_ErrorCode getSyncClockFrequency(int slot, double* hertz)
{
    return answered(hertz, [&] { return basestationAt(slot).getSyncClockFrequency(); });
}

KR_ErrorCode bs_getFirmwareInfo(int slot, firmware_Info* info)
{
    return guarded([&] { deliverFirmware(basestationAt(slot).firmware(), info); });
}

KR_ErrorCode bs_getTemperature(int slot, double* celsius)
{
    // Unlike the sync clock getters, this takes the reading even when there is nowhere to put it,
    // so it can still report a failure.
    return guarded([&] { deliver(celsius, basestationAt(slot).getTemperature()); });
}

KR_ErrorCode getBSCSupportedPortCount(int slot, int* count)
{
    return answered(count, [&] { return basestationAt(slot).getSupportedPortCount(); });
}

KR_ErrorCode getBasestationDriverID(int slot, char* buffer, std::size_t size)
{
    return guarded([&] { deliverName(basestationAt(slot), buffer, size); });
}

KR_ErrorCode getBSCHardwareID(int slot, HardwareID* id)
{
    return guarded([&] {
        // Not every station type keeps an identity record. The pointer form of the cast gives null
        // for those, which becomes NOTSUPPORTED instead of std::bad_cast.
        auto* const store = dynamic_cast<NonVolatileStore<HardwareID>*>(&basestationAt(slot));
        if (!store)
            fail(NOTSUPPORTED, "'getBSCHardwareID' not supported on this platform");
        deliver(id, store->Load());
    });
}

KR_ErrorCode createSlotPacketCallback(int slot, kr_handle_t* handle, kr_packetcallback_t callback,
                                      const void* user)
{
    // The empty optional stands for all sources; a null callback is refused by
    // createPacketCallback.
    return guarded(
        [&] { createPacketCallback(basestationAt(slot), std::nullopt, handle, callback, user); });
}

KR_ErrorCode dbg_diagstats_read(int slot, kr_diagstats* stats)
{
    return answered(stats, [&] { return basestationAt(slot).streamProcessor()->diagnostics(); });
}

KR_ErrorCode dbg_sourcestats_read(int slot, std::uint8_t sourceID, kr_sourcestats* stats)
{
    // The source is looked up in the statistics of the slot's stream processor, the same object
    // that dbg_stats_reset clears.
    return answered(
        stats, [&] { return basestationAt(slot).streamProcessor()->sourceStatistics(sourceID); });
}

KR_ErrorCode dbg_stats_reset(int slot)
{
    return guarded([&] { basestationAt(slot).streamProcessor()->ResetStats(); });
}

} // namespace Karvelonite
