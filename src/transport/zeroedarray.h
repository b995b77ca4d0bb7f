#pragma once

#include "platform/memory.h"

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
/// already, where a vector would take the time to clear each of them. All are resident on return.
template <typename T>
    requires std::is_trivial_v<T>
ZeroedArray<T> makeZeroedArray(std::size_t count)
{
    ZeroedArray<T> array{static_cast<T*>(std::calloc(count, sizeof(T)))};
    if (!array)
        throw std::bad_alloc{};
    platform::makeResident(array.get(), count * sizeof(T));
    return array;
}

} // namespace Karvelonite
