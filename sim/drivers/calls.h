#pragma once

#include "sim/drivers/computer.h"
#include "sim/drivers/exports.h"

// What the functions of both drivers have in common.

namespace sim {

inline constexpr Status kOk = 0;
inline constexpr Status kInvalidHandle = 1;
inline constexpr Status kNotFound = 2;
inline constexpr Status kInvalidParameter = 6;
inline constexpr Status kNotConnected = 30;

inline Faults& faults()
{
    return Computer::current().faults;
}

/// Refuses a call that the real driver or hardware would not put up with.
inline Status misuse(std::string_view function, std::string_view complaint)
{
    violation(function, ": ", complaint);
    return kInvalidParameter;
}

/// Runs `work` on the object behind a handle.
template <typename Kind, typename Work>
Status withObject(std::string_view function, void* handle, Work&& work)
{
    const auto object = Computer::current().find<Kind>(handle, function);
    return object ? work(*object) : kInvalidHandle;
}

/// The same for a counted call, unless it is to fail.
template <typename Kind, typename Work>
Status call(std::string_view function, void* handle, Work&& work)
{
    return faults().fails(function) ? Faults::kStatus : withObject<Kind>(function, handle, work);
}

/// A call that gives a handle back, after `work`, even if it is to report a failure.
template <typename Kind, typename Work>
Status giveBack(std::string_view function, void* handle, Work&& work)
{
    const Status status = withObject<Kind>(function, handle, work);
    Computer::current().revoke(handle);
    return faults().fails(function) ? Faults::kStatus : status;
}

} // namespace sim
