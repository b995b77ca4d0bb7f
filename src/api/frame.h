#pragma once

#include "core/log.h"

#include <type_traits>

namespace Karvelonite {

/// The code for the exception that is being handled. One that is not ours is logged as `origin`'s.
KR_ErrorCode codeOfCurrentException(const Origin& origin) noexcept;

/// The frame of every export: no exception gets past it. `work` returns a code, or nothing.
template <typename Work>
KR_ErrorCode guarded(Work&& work,
                     const Origin& origin = Origin{std::source_location::current()}) noexcept
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            work();
            return SUCCESS;
        } else {
            return work();
        }
    } catch (...) {
        return codeOfCurrentException(origin);
    }
}

/// An export that exists only to fill `output`: given none, it succeeds without doing anything.
template <typename T, typename Query>
KR_ErrorCode answered(T* output, Query&& query,
                      const Origin& origin = Origin{std::source_location::current()}) noexcept
{
    return output ? guarded([&] { *output = query(); }, origin) : SUCCESS;
}

/// Writes a result that the caller is free to leave out.
template <typename T, typename Value>
void deliver(T* output, const Value& value)
{
    if (output)
        *output = static_cast<T>(value);
}

/// An export that moves records or bytes and counts them in `count`, which `move` returns. A
/// failed one counts none: a caller who looks only at the count must not take the last batch for a
/// new one, nor an old count for what a failed write sent.
template <typename T, typename Move>
KR_ErrorCode counted(T* count, Move&& move,
                     const Origin& origin = Origin{std::source_location::current()}) noexcept
{
    deliver(count, 0);
    return guarded([&] { deliver(count, move()); }, origin);
}

/// A pointer without which the call cannot do its work.
template <typename T>
T* required(T* pointer, const char* name,
            const Origin& origin = Origin{std::source_location::current()})
{
    if (!pointer)
        origin.fail(PARAMETER_INVALID, "'", name, "' must not be null");
    return pointer;
}

} // namespace Karvelonite
