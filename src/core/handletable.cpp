#include "core/handletable.h"

#include "core/immortal.h"

#include <cstdint>

namespace Karvelonite {

HandleTable& HandleTable::instance()
{
    static Immortal<HandleTable> table;
    return *table;
}

HandleTable::HandleTable() : m_firstFree(m_slots.data())
{
    for (std::size_t i = 0; i + 1 < kSize; ++i)
        m_slots[i] = static_cast<void*>(&m_slots[i + 1]);
}

kr_handle_t HandleTable::allocate(krobject& object)
{
    const std::lock_guard lock{m_mutex};
    void** const slot = m_firstFree;
    if (slot) {
        m_firstFree = static_cast<void**>(*slot);
        *slot = &object;
    }
    return static_cast<kr_handle_t>(slot);
}

void HandleTable::release(kr_handle_t handle)
{
    const std::lock_guard lock{m_mutex};
    void** const slot = static_cast<void**>(handle);
    *slot = static_cast<void*>(m_firstFree);
    m_firstFree = slot;
}

krobject* HandleTable::find(kr_handle_t handle) const
{
    if (!isSlot(handle))
        return nullptr;
    const std::lock_guard lock{m_mutex};
    void* const content = *static_cast<void**>(handle);
    return isSlot(content) ? nullptr : static_cast<krobject*>(content);
}

bool HandleTable::isSlot(const void* address) const
{
    const auto offset =
        reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(&m_slots);
    return offset < sizeof m_slots && offset % sizeof(void*) == 0;
}

} // namespace Karvelonite
