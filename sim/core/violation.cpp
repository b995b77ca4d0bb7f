/*
 * Collects complaints in a mutex-guarded list until a caller takes them or, once the fatal flag is
 * set, prints the next one and aborts.
 */
#include "sim/core/violation.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace sim {
namespace {

constexpr std::size_t kMostKept = 20;

std::mutex mutex;
std::vector<std::string> violations;
std::atomic<bool> fatal = false;

} // namespace

void recordViolation(std::string text)
{
    if (fatal) {
        std::fprintf(stderr, "simulated hardware: %s\n", text.c_str());
        std::abort();
    }
    const std::lock_guard lock{mutex};
    // With twenty texts waiting, later ones are dropped; taking them makes room again.
    if (violations.size() < kMostKept)
        violations.push_back(std::move(text));
}

std::vector<std::string> takeViolations()
{
    const std::lock_guard lock{mutex};
    return std::exchange(violations, {});
}

void abortOnViolation()
{
    fatal = true;
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace sim
