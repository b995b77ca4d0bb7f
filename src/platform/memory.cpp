#include "platform/memory.h"

#include <atomic>

namespace Karvelonite::platform {
namespace {

constexpr std::size_t kSmallestPage = 4096;

constinit std::atomic<bool> pagesOnDemand = false;

} // namespace

void makeResident(void* zeroedBlock, std::size_t size)
{
    if (pagesOnDemand || size == 0)
        return;
    // Volatile, or the compiler would drop a zero written over a zero.
    auto* const bytes = static_cast<volatile unsigned char*>(zeroedBlock);
    for (std::size_t at = 0; at < size; at += kSmallestPage)
        bytes[at] = 0;
    bytes[size - 1] = 0;
}

void usePagesOnDemand(bool onDemand)
{
    pagesOnDemand = onDemand;
}

} // namespace Karvelonite::platform
