#pragma once

#include "KarvelonAPI.h"

#include <array>
#include <mutex>

namespace Karvelonite {

class krobject;

/// Issues the handles by which an application knows objects. A handle is the address of a slot;
/// the slot that was released last is reused first.
class HandleTable
{
public:
    static constexpr std::size_t kSize = 512;

    static HandleTable& instance();

    HandleTable();

    /// Null when the table is full.
    kr_handle_t allocate(krobject& object);
    void release(kr_handle_t handle);

    /// Null for anything but the handle of a living object. Any value may be asked for.
    krobject* find(kr_handle_t handle) const;

private:
    bool isSlot(const void* address) const;

    // Two threads that each drive their own basestation share this table.
    mutable std::mutex m_mutex;
    // A slot holds its object or, while it is free, the next free slot (the last one null).
    std::array<void*, kSize> m_slots{};
    void** m_firstFree;
};

} // namespace Karvelonite
