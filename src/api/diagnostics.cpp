/*
 * Exports version texts, error messages and log settings, none of which need a device. These calls
 * do not go through `guarded` and return no error code.
 */
#include "KarvelonAPI.h"
#include "api/frame.h"
#include "core/text.h"
#include "core/version.h"

namespace Karvelonite {

void getAPIVersion(int* major, int* minor)
{
    // Either pointer may be null when only one number is wanted.
    deliver(major, libraryVersion().major);
    deliver(minor, libraryVersion().minor);
}

std::size_t getAPIVersionFull(char* buffer, std::size_t size)
{
    return copyText(libraryVersionText(), buffer, size);
}

void dbg_getversion_datetime(char* buffer, std::size_t size)
{
    copyText(libraryBuildTime(), buffer, size);
}

const char* getErrorMessage(KR_ErrorCode code)
{
    return errorName(code);
}

std::size_t getLastErrorMessage(char* buffer, std::size_t size)
{
    return copyLastErrorMessage(buffer, size);
}

void dbg_setlevel(int level)
{
    logsettings::dbg_level = level;
}

int dbg_getlevel()
{
    return logsettings::dbg_level;
}

void dbg_setlogcallback(int level, kr_logcallback_t callback)
{
    // The callback has a level of its own, apart from the one that dbg_setlevel changes. It is set
    // before the callback is installed.
    logsettings::dbg_callbacklevel = level;
    logsettings::dbg_logcallback = callback;
}

} // namespace Karvelonite
