#include "core/text.h"

namespace Karvelonite {

std::size_t copyText(std::string_view text, char* buffer, std::size_t size) noexcept
{
    if (!buffer || size == 0)
        return 0;
    const std::size_t copied = text.copy(buffer, size - 1);
    buffer[copied] = '\0';
    return copied;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

bool pattern_match(std::string_view productNumber, std::string_view pattern)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*')
            return true;
        if (i == productNumber.size() || (pattern[i] != '?' && pattern[i] != productNumber[i]))
            return false;
    }
    return pattern.size() == productNumber.size();
}

} // namespace Karvelonite
