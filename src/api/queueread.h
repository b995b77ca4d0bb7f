#pragma once

#include "api/walk.h"

namespace Karvelonite {

/// Runs `read` for up to `maxRecords` records of a queue of the slot's stream, and returns the
/// number taken. What is queued comes first; once the queue is empty, a stream that ended by itself
/// fails the read with IO_ERROR until the next arm, so that a recording does not take it for
/// silence. Asking for no records never fails.
template <typename Read>
int readStreamQueue(int slot, int maxRecords, Read&& read,
                    const Origin& reader = Origin{std::source_location::current()})
{
    // Asked before the read: all that the stream delivered before it ended is queued by then.
    const std::optional<std::string> failure = basestationAt(slot).streamFailure();
    const int count = read();
    if (count == 0 && maxRecords > 0 && failure)
        reader.fail(IO_ERROR, "The stream of slot ", slot, " has stopped: ", *failure);
    return count;
}

} // namespace Karvelonite
