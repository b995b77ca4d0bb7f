/*
 * Swaps the library's two driver tables, D3XX and FPGA Manager, for ones made of the simulator's
 * functions while a SimulatedDrivers object lives. The constructor hands the platform layer the
 * addresses of two constants, and the destructor replaces them with nullopt. The object keeps no
 * record of what was in use before, so two of them do not nest: the first to be destroyed
 * withdraws the tables for both.
 */
#include "tests/support/drivers.h"

#include "platform/d3xx.h"
#include "platform/fpgamanager.h"
#include "sim/drivers/exports.h"

namespace Karvelonite::test {
namespace {

// Designated initializers must follow the order in which platform::D3xx declares its members. One
// that is left out still compiles, so a function added there needs its line here too.
constexpr platform::D3xx kD3xx{
    .CreateDeviceInfoList = sim::FT_CreateDeviceInfoList,
    .GetDeviceInfoList = sim::FT_GetDeviceInfoList,
    .GetLibraryVersion = sim::FT_GetLibraryVersion,
    .GetDriverVersion = sim::FT_GetDriverVersion,
    .Create = sim::FT_Create,
    .Close = sim::FT_Close,
    .WritePipe = sim::FT_WritePipe,
    .ReadPipe = sim::FT_ReadPipe,
    .GetOverlappedResult = sim::FT_GetOverlappedResult,
    .SetStreamPipe = sim::FT_SetStreamPipe,
    .ClearStreamPipe = sim::FT_ClearStreamPipe,
    .FlushPipe = sim::FT_FlushPipe,
    .AbortPipe = sim::FT_AbortPipe,
    .InitializeOverlapped = sim::FT_InitializeOverlapped,
    .ReleaseOverlapped = sim::FT_ReleaseOverlapped,
    .SetPipeTimeout = sim::FT_SetPipeTimeout,
    .SetSuspendTimeout = sim::FT_SetSuspendTimeout,
};

constexpr platform::FpgaManager kFpgaManager{
    .SystemApi_Create = sim::SystemApi_Create,
    .SystemApi_Delete = sim::SystemApi_Delete,
    .SystemApi_GetErrorMessage = sim::SystemApi_GetErrorMessage,
    .DeviceApi_CreateObj = sim::DeviceApi_CreateObj,
    .DeviceApi_Open = sim::DeviceApi_Open,
    .DeviceApi_Close = sim::DeviceApi_Close,
    .DeviceApi_Delete = sim::DeviceApi_Delete,
    .DeviceApi_CreateMmAccess = sim::DeviceApi_CreateMmAccess,
    .DeviceApi_CreateStream = sim::DeviceApi_CreateStream,
    .MmAccessApi_Create = sim::MmAccessApi_Create,
    .MmAccessApi_Delete = sim::MmAccessApi_Delete,
    .MmAccessApi_Open = sim::MmAccessApi_Open,
    .MmAccessApi_Close = sim::MmAccessApi_Close,
    .MmAccessApi_Read = sim::MmAccessApi_Read,
    .MmAccessApi_Write = sim::MmAccessApi_Write,
    .StreamApi_Create = sim::StreamApi_Create,
    .StreamApi_Delete = sim::StreamApi_Delete,
    .StreamApi_Open = sim::StreamApi_Open,
    .StreamApi_Close = sim::StreamApi_Close,
    .StreamApi_Receive = sim::StreamApi_Receive,
    .TransferApi_CreateObj = sim::TransferApi_CreateObj,
    .TransferApi_Delete = sim::TransferApi_Delete,
    .TransferApi_SetCallback = sim::TransferApi_SetCallback,
    .TransferApi_GetStatus = sim::TransferApi_GetStatus,
};

} // namespace

SimulatedDrivers::SimulatedDrivers()
{
    // Only the address is handed over. The table is a constant with static storage, so the pointer
    // outlives this object.
    platform::useD3xx(&kD3xx);
    platform::useFpgaManager(&kFpgaManager);
}

SimulatedDrivers::~SimulatedDrivers()
{
    // An empty optional rather than a null table: the two are different values.
    platform::useD3xx(std::nullopt);
    platform::useFpgaManager(std::nullopt);
}

} // namespace Karvelonite::test
