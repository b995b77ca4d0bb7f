#pragma once

#include "KarvelonAPI.h"

#include <climits>
#include <concepts>
#include <functional>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace Karvelonite::test {

/// Every value that the handle table hands out: some are live, of any kind, and the rest stale.
const std::vector<kr_handle_t>& everyHandle();

/// What no sensible caller would pass as a `T`.
template <typename T>
std::vector<T> hostileValues()
{
    if constexpr (std::is_same_v<T, bool>) {
        return {false, true};
    } else if constexpr (std::is_floating_point_v<T>) {
        using Limits = std::numeric_limits<T>;
        return {Limits::quiet_NaN(),
                Limits::infinity(),
                -Limits::infinity(),
                Limits::max(),
                Limits::denorm_min(),
                0,
                -1};
    } else if constexpr (std::is_pointer_v<T>) {
        return {nullptr};
    } else {
        // Besides the extremes, the numbers just beyond the ends of the library's tables.
        std::vector<T> values;
        for (const int value : {INT_MIN, -1, 0, 5, 12, 16, 32, 384, 1536, INT_MAX})
            values.push_back(static_cast<T>(value));
        return values;
    }
}

template <>
std::vector<const char*> hostileValues();
template <>
std::vector<kr_handle_t> hostileValues();
template <>
std::vector<const kr_packet_t*> hostileValues();
template <>
std::vector<HardwareID> hostileValues();

/// A count that promises room in a buffer, and so must never be made larger.
struct Room
{
    int count;
};

/// An argument that makes sense, and those that might take its place.
template <typename T>
class Argument
{
public:
    template <std::convertible_to<T> Given>
    Argument(Given value) : m_sensible(static_cast<T>(value)), m_hostile(hostileValues<T>())
    {}

    Argument(Room room) : m_sensible(room.count), m_hostile{0, 1}
    {
        if constexpr (std::is_signed_v<T>)
            m_hostile.insert(m_hostile.end(), {-1, INT_MIN});
    }

    int variants() const { return static_cast<int>(m_hostile.size()); }

    /// The variants of a call are numbered through all its arguments: each takes its share off.
    T pick(int& variant) const
    {
        const int mine = std::exchange(variant, variant - variants());
        return mine >= 0 && mine < variants() ? m_hostile[mine] : m_sensible;
    }

private:
    T m_sensible;
    std::vector<T> m_hostile;
};

/// One call of an export. In each of its variants, one argument is hostile.
struct Call
{
    static constexpr int kSensible = -1;

    std::string_view name;
    int variants;
    /// An export without a result code gives SUCCESS by returning.
    std::function<KR_ErrorCode(int variant)> make;
};

/// Is told of the calls of a script, and decides what to do with them.
class Caller
{
public:
    explicit Caller(std::function<void(const Call&)> action) : m_action(std::move(action)) {}

    template <typename Result, typename... Parameters>
    void operator()(std::string_view name, Result (*function)(Parameters...),
                    const Argument<std::remove_cvref_t<Parameters>>&... arguments) const
    {
        const auto make = [&]([[maybe_unused]] int variant) {
            const std::tuple<std::remove_cvref_t<Parameters>...> values{arguments.pick(variant)...};
            if constexpr (std::is_same_v<Result, KR_ErrorCode>) {
                return std::apply(function, values);
            } else {
                std::apply(function, values);
                return SUCCESS;
            }
        };
        m_action({name, (0 + ... + arguments.variants()), make});
    }

private:
    std::function<void(const Call&)> m_action;
};

} // namespace Karvelonite::test
