#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Karvelonite {

/// White space as the C locale knows it.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

/// Copies at most `size` - 1 characters and a NUL, and returns the number of characters copied.
/// A null or empty buffer receives nothing.
std::size_t copyText(std::string_view text, char* buffer, std::size_t size) noexcept;

/// The text in a fixed field: up to its first NUL, or all of it.
template <std::size_t Size>
std::string_view fieldText(const char (&field)[Size])
{
    return {field, std::find(field, field + Size, '\0')};
}

std::string_view trimmed(std::string_view text);

/// Case-sensitive match in which '?' stands for one character and '*' for all the rest, if any.
bool pattern_match(std::string_view productNumber, std::string_view pattern);

} // namespace Karvelonite
