#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace Karvelonite {

struct FreeMemory
{
    void operator()(void* memory) const { std::free(memory); }
};

template <typename T>
using ZeroedArray = std::unique_ptr<T[], FreeMemory>;

/// For queues and stream buffers, which are large: the system hands out pages that are zero
/// already, where a vector would take the time to clear each of them.
template <typename T>
    requires std::is_trivial_v<T>
ZeroedArray<T> makeZeroedArray(std::size_t count)
{
    ZeroedArray<T> array{static_cast<T*>(std::calloc(count, sizeof(T)))};
    if (!array)
        throw std::bad_alloc{};
    return array;
}

} // namespace Karvelonite
