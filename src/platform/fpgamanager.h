#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Karvelonite::platform {

class Library;

/// The functions of the FpgaManager library, through which the PXIe card is reached.
struct FpgaManager
{
    using Status = std::uint32_t;
    using Object = void*;
    using TransferCallback = void (*)(Status, void* unused, void* context, void* alsoUnused);

    static constexpr Status kOk = 0;
    /// What a status output holds until the driver writes it, which reads as a failure.
    static constexpr Status kNoStatus = 0xFFFF'FFFF;
    /// The status of a call that makes an object, whether it returns its status or writes it to
    /// an output that started as kNoStatus: an object counts only if the driver both made one and
    /// reported success. One that it made without reporting success is still the caller's to
    /// delete.
    static constexpr Status creationStatus(Status reported, Object made)
    {
        return reported == kOk && !made ? kNoStatus : reported;
    }
    static constexpr std::uint32_t kTransferCompleted = 2;

    // What these arguments mean is the library's own affair; the card works with these values.
    static constexpr int kDeviceOption = 2;
    static constexpr int kAccessOption = 0;
    static constexpr int kStreamOption = 1;
    static constexpr int kCloseOption = 1;

    Status (*SystemApi_Create)(Object* system);
    Status (*SystemApi_Delete)(Object* system);
    Status (*SystemApi_GetErrorMessage)(Object system, Status, char** text);

    Object (*DeviceApi_CreateObj)(const char* url, int option, Status*);
    Status (*DeviceApi_Open)(Object device);
    Status (*DeviceApi_Close)(Object device, int option);
    Status (*DeviceApi_Delete)(Object* device);
    Status (*DeviceApi_CreateMmAccess)(Object device, Object access, int option);
    Status (*DeviceApi_CreateStream)(Object device, Object stream, int, int, int, int);

    Status (*MmAccessApi_Create)(Object* access);
    Status (*MmAccessApi_Delete)(Object* access);
    Status (*MmAccessApi_Open)(Object access);
    Status (*MmAccessApi_Close)(Object access, int option);
    Status (*MmAccessApi_Read)(Object access, void* data, std::uint32_t length,
                               std::uint32_t address, int singleWord, int sameAddress,
                               Object transfer);
    Status (*MmAccessApi_Write)(Object access, const void* data, std::uint32_t length,
                                std::uint32_t address, int singleWord, int sameAddress,
                                Object transfer);

    Status (*StreamApi_Create)(Object* stream);
    Status (*StreamApi_Delete)(Object* stream);
    Status (*StreamApi_Open)(Object stream);
    Status (*StreamApi_Close)(Object stream, int option);
    Status (*StreamApi_Receive)(Object stream, void* buffer, std::uint32_t size, Object transfer);

    Object (*TransferApi_CreateObj)(Status*);
    Status (*TransferApi_Delete)(Object* transfer);
    Status (*TransferApi_SetCallback)(Object transfer, TransferCallback, void* context);
    Status (*TransferApi_GetStatus)(Object transfer, std::uint32_t* state);
};

/// Null when the library is not installed, or lacks a function.
const FpgaManager* fpgaManager();

/// Why fpgaManager() is null, as "FpgaManager could not be loaded (the loader's reason)"; nothing
/// while it is not.
std::optional<std::string> fpgaManagerProblem();

/// fpgaManagerProblem(), the first time it is asked since the library was bound or put in place, so
/// that it is logged once; nothing after.
std::optional<std::string> fpgaManagerProblemOnce();

/// Puts `table` in the library's place; nullopt puts the real one back. Null makes the library
/// missing, as if the loader had given `reason`.
void useFpgaManager(std::optional<const FpgaManager*> table,
                    std::string_view reason = "it is not installed");

/// Binds every function of the table from `library`. Nothing if one is missing, which becomes the
/// library's problem.
std::optional<FpgaManager> bindFpgaManager(Library& library);

} // namespace Karvelonite::platform
