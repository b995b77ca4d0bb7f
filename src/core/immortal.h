#pragma once

#include <cstddef>
#include <new>

namespace Karvelonite {

/// Static state that is never destroyed, because a stream thread may still use it while the
/// process exits.
template <typename T>
class Immortal
{
public:
    Immortal() : m_value(new(m_storage) T{}) {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& operator*() const { return *m_value; }
    T* operator->() const { return m_value; }

private:
    alignas(T) std::byte m_storage[sizeof(T)];
    T* m_value;
};

} // namespace Karvelonite
