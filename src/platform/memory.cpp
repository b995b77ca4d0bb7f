#include "platform/memory.h"

#include <atomic>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace Karvelonite::platform {
namespace {

constexpr std::size_t kSmallestPage = 4096;

constinit std::atomic<bool> pagesOnDemand = false;

/// Where a stream writes 16 queues at once, small pages would have the processor walk the page
/// tables for nearly every packet.
void preferLargePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size)
{
#ifdef __linux__
    constexpr std::size_t kLargePage = 2 << 20;
    const std::size_t lead =
        (kLargePage - reinterpret_cast<std::uintptr_t>(block) % kLargePage) % kLargePage;
    if (size < lead + kLargePage)
        return;
    madvise(static_cast<char*>(block) + lead, (size - lead) / kLargePage * kLargePage,
            MADV_HUGEPAGE);
#endif
}

} // namespace

void makeResident(void* zeroedBlock, std::size_t size)
{
    if (pagesOnDemand || size == 0)
        return;
    preferLargePages(zeroedBlock, size);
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
