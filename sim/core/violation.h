#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace sim {

void recordViolation(std::string text);

/// Notes something that real hardware would not put up with. A test fails on any.
template <typename... Parts>
void violation(const Parts&... parts)
{
    std::ostringstream text;
    (text << ... << parts);
    recordViolation(text.str());
}

/// Hands over the violations since the last call.
std::vector<std::string> takeViolations();

/// For programs without a test to ask: print each violation and abort.
void abortOnViolation();

std::string hex(std::uint32_t value);

} // namespace sim
