// Only has to compile: the public header in an old dialect, behind every macro of <windows.h>.
#ifdef _WIN32
#include <windows.h>
#endif

#include <KarvelonAPI.h>

bool failedToOpen(int slot)
{
    return kr_openBS(slot) == Karvelonite::FAILED;
}
