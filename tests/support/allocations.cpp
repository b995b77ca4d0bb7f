/*
 * Counts heap allocations, so that a caller can compare two readings. In a plain build the
 * replaced operator new counts them. Under a sanitizer a hook does, installed by the first call of
 * allocationCount, so earlier allocations are missing and only differences between readings mean
 * something.
 */
#include "tests/support/allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KARVELON_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KARVELON_SANITIZED
#endif
#endif

namespace {

// Initialized at compile time, so an operator new called from a static constructor elsewhere finds
// it ready.
constinit std::atomic<std::uint64_t> allocations = 0;

void countAllocation()
{
    allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#ifdef KARVELON_SANITIZED

// A sanitizer needs its own operator new to match each delete with it, and offers hooks instead.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));

#else

void* operator new(std::size_t size)
{
    countAllocation();
    // Zero bytes become one, because malloc(0) may return null, which would end in bad_alloc here.
    if (void* memory = std::malloc(size > 0 ? size : 1))
        return memory;
    throw std::bad_alloc{};
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

#endif

std::uint64_t Karvelonite::test::allocationCount()
{
#ifdef KARVELON_SANITIZED
    [[maybe_unused]] static const int hooked = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, std::size_t) { countAllocation(); }, [](const volatile void*) {});
#endif
    return allocations;
}
