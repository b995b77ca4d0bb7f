#include "platform/fpgamanager.h"

#include "platform/binding.h"
#include "platform/library.h"

namespace Karvelonite::platform {

std::optional<FpgaManager> bindFpgaManager(Library& library)
{
    FpgaManager table{};
    const bool complete =
        library.bind(table.SystemApi_Create, "SystemApi_Create") &&
        library.bind(table.SystemApi_Delete, "SystemApi_Delete") &&
        library.bind(table.SystemApi_GetErrorMessage, "SystemApi_GetErrorMessage") &&
        library.bind(table.DeviceApi_CreateObj, "DeviceApi_CreateObj") &&
        library.bind(table.DeviceApi_Open, "DeviceApi_Open") &&
        library.bind(table.DeviceApi_Close, "DeviceApi_Close") &&
        library.bind(table.DeviceApi_Delete, "DeviceApi_Delete") &&
        library.bind(table.DeviceApi_CreateMmAccess, "DeviceApi_CreateMmAccess") &&
        library.bind(table.DeviceApi_CreateStream, "DeviceApi_CreateStream") &&
        library.bind(table.MmAccessApi_Create, "MmAccessApi_Create") &&
        library.bind(table.MmAccessApi_Delete, "MmAccessApi_Delete") &&
        library.bind(table.MmAccessApi_Open, "MmAccessApi_Open") &&
        library.bind(table.MmAccessApi_Close, "MmAccessApi_Close") &&
        library.bind(table.MmAccessApi_Read, "MmAccessApi_Read") &&
        library.bind(table.MmAccessApi_Write, "MmAccessApi_Write") &&
        library.bind(table.StreamApi_Create, "StreamApi_Create") &&
        library.bind(table.StreamApi_Delete, "StreamApi_Delete") &&
        library.bind(table.StreamApi_Open, "StreamApi_Open") &&
        library.bind(table.StreamApi_Close, "StreamApi_Close") &&
        library.bind(table.StreamApi_Receive, "StreamApi_Receive") &&
        library.bind(table.TransferApi_CreateObj, "TransferApi_CreateObj") &&
        library.bind(table.TransferApi_Delete, "TransferApi_Delete") &&
        library.bind(table.TransferApi_SetCallback, "TransferApi_SetCallback") &&
        library.bind(table.TransferApi_GetStatus, "TransferApi_GetStatus");
    return complete ? std::optional{table} : std::nullopt;
}

namespace {

constinit Binding<FpgaManager, bindFpgaManager> binding{"FpgaManager"};

} // namespace

const FpgaManager* fpgaManager()
{
    return binding.table();
}

std::optional<std::string> fpgaManagerProblem()
{
    return binding.problem();
}

std::optional<std::string> fpgaManagerProblemOnce()
{
    return binding.problemOnce();
}

void useFpgaManager(std::optional<const FpgaManager*> table, std::string_view reason)
{
    binding.use(table, reason);
}

} // namespace Karvelonite::platform
