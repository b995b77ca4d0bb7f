/*
 * Exports the calls on one port of a basestation: opening, headstage detection, data mode and the
 * PRBS link test. The test is run as bistStartPRBS, then any number of bistReadPRBS, then
 * bistStopPRBS.
 */
#include "api/walk.h"

namespace Karvelonite {

KR_ErrorCode openPort(int slot, int port)
{
    return guarded([&] { portAt(slot, port).open(); });
}

KR_ErrorCode closePort(int slot, int port)
{
    return guarded([&] { portAt(slot, port).close(); });
}

KR_ErrorCode detectHeadStage(int slot, int port, bool* detected)
{
    // No headstage gives false together with SUCCESS; error codes are left for a port that cannot
    // be reached.
    return answered(detected, [&] { return portAt(slot, port).detectHeadStage() != nullptr; });
}

KR_ErrorCode setDataMode(int slot, int port, kr_datamode_t mode)
{
    return guarded([&] { portAt(slot, port).changeDataMode(mode); });
}

KR_ErrorCode getDataMode(int slot, int port, kr_datamode_t* mode)
{
    return answered(mode, [&] { return portAt(slot, port).dataMode(); });
}

KR_ErrorCode bistStartPRBS(int slot, int port)
{
    return guarded([&] { portAt(slot, port).bist_StartPRBS(); });
}

KR_ErrorCode bistReadPRBS(int slot, int port, int* errors)
{
    return guarded([&] { deliver(errors, portAt(slot, port).bist_ReadPRBS()); });
}

KR_ErrorCode bistStopPRBS(int slot, int port, int* errors)
{
    // Framed by `guarded` and not `answered`, because the test has to stop even when the caller
    // leaves out `errors`.
    return guarded([&] { deliver(errors, portAt(slot, port).bist_StopPRBS()); });
}

} // namespace Karvelonite
