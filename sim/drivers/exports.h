/*
 * Declares the C interface through which a host reaches the simulated drivers: the FT_ functions
 * for USB boxes, and the Api_ families for PCI ones. Handles and records cross it as plain void
 * pointers, and outcomes as Status codes. C linkage leaves the namespace and the parameter types
 * out of the symbol names, so a signature that differs from what the caller assumes still links;
 * change one only together with its callers.
 */
#pragma once

#include <cstdint>

// The functions of the two simulated driver libraries. They serve the current sim::Computer.

// On Windows, the stand-in libraries' .def files do the exporting.
#ifdef _WIN32
#define SIM_DRIVER extern "C"
#else
// Keeps the functions visible to a host that looks them up by name, even when the library is built
// with hidden symbols by default.
#define SIM_DRIVER extern "C" __attribute__((visibility("default")))
#endif

namespace sim {

using Status = std::uint32_t;
using Completed = void (*)(Status, void*, void* context, void*);

SIM_DRIVER Status FT_CreateDeviceInfoList(std::uint32_t* count);
// Takes the room in `nodes` through `count`, and gives back the number written.
SIM_DRIVER Status FT_GetDeviceInfoList(void* nodes, std::uint32_t* count);
SIM_DRIVER Status FT_GetLibraryVersion(std::uint32_t* version);
SIM_DRIVER Status FT_GetDriverVersion(void* handle, std::uint32_t* version);
SIM_DRIVER Status FT_Create(const char* serial, std::uint32_t flags, void** handle);
SIM_DRIVER Status FT_Close(void* handle);
SIM_DRIVER Status FT_WritePipe(void* handle, std::uint8_t pipe, const std::uint8_t* data,
                               std::uint32_t length, std::uint32_t* transferred, void* record);
// Has two modes: on the reply pipe it needs a null `record` and sets `transferred` before it
// returns; on the stream pipe it needs a record, only queues the read, and leaves `transferred`
// alone.
SIM_DRIVER Status FT_ReadPipe(void* handle, std::uint8_t pipe, std::uint8_t* data,
                              std::uint32_t length, std::uint32_t* transferred, void* record);
// Reads must be waited for in the order in which they were queued, with a nonzero `wait`.
SIM_DRIVER Status FT_GetOverlappedResult(void* handle, void* record, std::uint32_t* transferred,
                                         int wait);
SIM_DRIVER Status FT_SetStreamPipe(void* handle, int allOut, int allIn, std::uint8_t pipe,
                                   std::uint32_t size);
SIM_DRIVER Status FT_ClearStreamPipe(void* handle, int allOut, int allIn, std::uint8_t pipe);
SIM_DRIVER Status FT_FlushPipe(void* handle, std::uint8_t pipe);
SIM_DRIVER Status FT_AbortPipe(void* handle, std::uint8_t pipe);
SIM_DRIVER Status FT_InitializeOverlapped(void* handle, void* record);
SIM_DRIVER Status FT_ReleaseOverlapped(void* handle, void* record);
SIM_DRIVER Status FT_SetPipeTimeout(void* handle, std::uint8_t pipe, std::uint32_t milliseconds);
SIM_DRIVER Status FT_SetSuspendTimeout(void* handle, std::uint32_t timeout);

SIM_DRIVER Status SystemApi_Create(void** system);
SIM_DRIVER Status SystemApi_Delete(void** system);
SIM_DRIVER Status SystemApi_GetErrorMessage(void* system, Status status, char** text);
// This one and TransferApi_CreateObj return the object and pass the status through a pointer; the
// _Create functions do it the other way round.
SIM_DRIVER void* DeviceApi_CreateObj(const char* url, int option, Status* status);
SIM_DRIVER Status DeviceApi_Open(void* device);
SIM_DRIVER Status DeviceApi_Close(void* device, int option);
// The _Delete functions take the address of the caller's pointer, the _Close functions the pointer
// itself.
SIM_DRIVER Status DeviceApi_Delete(void** device);
SIM_DRIVER Status DeviceApi_CreateMmAccess(void* device, void* access, int option);
SIM_DRIVER Status DeviceApi_CreateStream(void* device, void* stream, int a, int b, int c, int d);
SIM_DRIVER Status MmAccessApi_Create(void** access);
SIM_DRIVER Status MmAccessApi_Delete(void** access);
SIM_DRIVER Status MmAccessApi_Open(void* access);
SIM_DRIVER Status MmAccessApi_Close(void* access, int option);
SIM_DRIVER Status MmAccessApi_Read(void* access, void* data, std::uint32_t length,
                                   std::uint32_t address, int singleWord, int sameAddress,
                                   void* transfer);
SIM_DRIVER Status MmAccessApi_Write(void* access, const void* data, std::uint32_t length,
                                    std::uint32_t address, int singleWord, int sameAddress,
                                    void* transfer);
SIM_DRIVER Status StreamApi_Create(void** stream);
SIM_DRIVER Status StreamApi_Delete(void** stream);
SIM_DRIVER Status StreamApi_Open(void* stream);
SIM_DRIVER Status StreamApi_Close(void* stream, int option);
SIM_DRIVER Status StreamApi_Receive(void* stream, void* buffer, std::uint32_t size, void* transfer);
SIM_DRIVER void* TransferApi_CreateObj(Status* status);
SIM_DRIVER Status TransferApi_Delete(void** transfer);
// `context` has its counterpart in the third parameter of Completed.
SIM_DRIVER Status TransferApi_SetCallback(void* transfer, Completed callback, void* context);
SIM_DRIVER Status TransferApi_GetStatus(void* transfer, std::uint32_t* state);

} // namespace sim
