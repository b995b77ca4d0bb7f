#pragma once

#include "api/records.h"
#include "device/basestation.h"
#include "transport/streamcallback.h"

namespace Karvelonite {

/// Calls `callback` for the packets of one source of `station`, or of all.
inline void createPacketCallback(basestation& station, std::optional<std::uint8_t> source,
                                 kr_handle_t* handle, kr_packetcallback_t callback,
                                 const void* user,
                                 const Origin& origin = Origin{std::source_location::current()})
{
    required(callback, "callback", origin);
    handOver(std::make_unique<kr_streamcallback>(station, station.streamProcessor(), callback, user,
                                                 source),
             handle);
}

} // namespace Karvelonite
