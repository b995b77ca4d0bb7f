#include "platform/d3xx.h"

#include "platform/binding.h"
#include "platform/library.h"

namespace Karvelonite::platform {

std::optional<D3xx> bindD3xx(Library& library)
{
    D3xx table{};
    const bool complete =
        library.bind(table.Close, "FT_Close", 2) &&
        library.bind(table.CreateDeviceInfoList, "FT_CreateDeviceInfoList", 70) &&
        library.bind(table.GetDeviceInfoList, "FT_GetDeviceInfoList", 71) &&
        library.bind(table.GetDriverVersion, "FT_GetDriverVersion", 75) &&
        library.bind(table.GetLibraryVersion, "FT_GetLibraryVersion", 76) &&
        library.bind(table.Create, "FT_Create", 93) &&
        library.bind(table.WritePipe, "FT_WritePipe", 95) &&
        library.bind(table.ReadPipe, "FT_ReadPipe", 96) &&
        library.bind(table.GetOverlappedResult, "FT_GetOverlappedResult", 97) &&
        library.bind(table.SetStreamPipe, "FT_SetStreamPipe", 98) &&
        library.bind(table.ClearStreamPipe, "FT_ClearStreamPipe", 99) &&
        library.bind(table.FlushPipe, "FT_FlushPipe", 100) &&
        library.bind(table.AbortPipe, "FT_AbortPipe", 101) &&
        library.bind(table.InitializeOverlapped, "FT_InitializeOverlapped", 116) &&
        library.bind(table.ReleaseOverlapped, "FT_ReleaseOverlapped", 117) &&
        library.bind(table.SetPipeTimeout, "FT_SetPipeTimeout", 123) &&
        library.bind(table.SetSuspendTimeout, "FT_SetSuspendTimeout", 125);
    return complete ? std::optional{table} : std::nullopt;
}

namespace {

constinit Binding<D3xx, bindD3xx> binding{"FTD3XX"};

} // namespace

const D3xx* d3xx()
{
    return binding.table();
}

std::optional<std::string> d3xxProblem()
{
    return binding.problem();
}

std::optional<std::string> d3xxProblemOnce()
{
    return binding.problemOnce();
}

void useD3xx(std::optional<const D3xx*> table, std::string_view reason)
{
    binding.use(table, reason);
}

} // namespace Karvelonite::platform
