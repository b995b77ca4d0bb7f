#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace Karvelonite {

/// Prints as "v3.3.134".
struct Version
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;

    /// The form of every version register: major in bits 31-24, minor in 23-16, build in 15-0.
    static constexpr Version fromWord(std::uint32_t word)
    {
        return {word >> 24, (word >> 16) & 0xFF, word & 0xFFFF};
    }

    /// The version in any record with these three fields, such as a firmware_Info.
    template <typename Record>
    static constexpr Version of(const Record& record)
    {
        return {record.major, record.minor, record.build};
    }

    friend auto operator<=>(const Version&, const Version&) = default;
};

std::ostream& operator<<(std::ostream& stream, const Version& version);

Version libraryVersion() noexcept;

/// "3.70.3"
std::string_view libraryVersionText() noexcept;

/// In the form of "Thu Nov 21 11:26:16 2024".
std::string_view libraryBuildTime() noexcept;

} // namespace Karvelonite
