#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Karvelonite::platform {

class Library;

/// The functions of the D3XX driver library, through which the USB box is reached.
struct D3xx
{
    using Status = std::uint32_t;
    using Handle = void*;
    using Pipe = std::uint8_t;

    static constexpr Status kOk = 0;
    static constexpr Status kTimeout = 19;
    static constexpr Status kPending = 24;

    static constexpr std::uint32_t kOpenBySerialNumber = 1;
    static constexpr std::uint32_t kSuperSpeed = 4;

    /// An entry of the device list. Its texts need not end in a NUL.
    struct Node
    {
        std::uint32_t flags;
        std::uint8_t reserved0[12];
        char serialNumber[16];
        char description[32];
        std::uint8_t reserved1[8];
    };

    /// The driver's own record of a read under way.
    struct Overlapped
    {
        alignas(8) std::byte opaque[32];
    };

    Status (*CreateDeviceInfoList)(std::uint32_t* count);
    Status (*GetDeviceInfoList)(void* nodes, std::uint32_t* count);
    Status (*GetLibraryVersion)(std::uint32_t* version);
    Status (*GetDriverVersion)(Handle, std::uint32_t* version);
    Status (*Create)(const char* serialNumber, std::uint32_t flags, Handle*);
    Status (*Close)(Handle);
    Status (*WritePipe)(Handle, Pipe, const std::uint8_t* data, std::uint32_t length,
                        std::uint32_t* transferred, void* overlapped);
    Status (*ReadPipe)(Handle, Pipe, std::uint8_t* data, std::uint32_t length,
                       std::uint32_t* transferred, void* overlapped);
    Status (*GetOverlappedResult)(Handle, void* overlapped, std::uint32_t* transferred, int wait);
    Status (*SetStreamPipe)(Handle, int allWritePipes, int allReadPipes, Pipe, std::uint32_t size);
    Status (*ClearStreamPipe)(Handle, int allWritePipes, int allReadPipes, Pipe);
    Status (*FlushPipe)(Handle, Pipe);
    Status (*AbortPipe)(Handle, Pipe);
    Status (*InitializeOverlapped)(Handle, void* overlapped);
    Status (*ReleaseOverlapped)(Handle, void* overlapped);
    Status (*SetPipeTimeout)(Handle, Pipe, std::uint32_t milliseconds);
    Status (*SetSuspendTimeout)(Handle, std::uint32_t timeout);
};

static_assert(sizeof(D3xx::Node) == 72 && offsetof(D3xx::Node, serialNumber) == 16 &&
              offsetof(D3xx::Node, description) == 32);

/// Null when the library is not installed, or lacks a function.
const D3xx* d3xx();

/// Why d3xx() is null, as "FTD3XX could not be loaded (the loader's reason)"; nothing while it
/// is not.
std::optional<std::string> d3xxProblem();

/// d3xxProblem(), the first time it is asked since the library was bound or put in place, so
/// that it is logged once; nothing after.
std::optional<std::string> d3xxProblemOnce();

/// Puts `table` in the library's place; nullopt puts the real one back. Null makes the library
/// missing, as if the loader had given `reason`.
void useD3xx(std::optional<const D3xx*> table, std::string_view reason = "it is not installed");

/// Binds every function of the table from `library`. Nothing if one is missing, which becomes the
/// library's problem.
std::optional<D3xx> bindD3xx(Library& library);

} // namespace Karvelonite::platform
