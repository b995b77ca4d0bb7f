#pragma once

#include "KarvelonAPI.h"
#include "device/psb.h"

#include <optional>

namespace Karvelonite {

/// How a basestation numbers the streams of its probes.
struct SourceNumbering
{
    int idsPerPort;
    bool carriesKRM2b;
    bool carriesKRM2c;

    /// A first-generation probe has a stream for each band, a later one a stream for its dock.
    constexpr std::optional<std::uint8_t> idOf(int portIndex, int dockIndex, PSBDecoderType decoder,
                                               streamsource_t source) const
    {
        using enum PSBDecoderType;
        const int first = portIndex * idsPerPort;
        if ((decoder == Kr1 || decoder == Qel) && (source == SOURCE_AP || source == SOURCE_LFP))
            return static_cast<std::uint8_t>(first + source);
        if (decoder == Kr2m || (decoder == KRM2b && carriesKRM2b) ||
            (decoder == KRM2c && carriesKRM2c))
            return static_cast<std::uint8_t>(first + dockIndex);
        return std::nullopt;
    }
};

} // namespace Karvelonite
