#include "core/reentrantlock.h"

namespace Karvelonite {
namespace {

/// One lock at a time: the library has one of this kind, and nothing takes a second inside it.
thread_local ReentrantLock* lockHeldHere = nullptr;

} // namespace

void ReentrantLock::lock()
{
    // Only this thread can have stored its own id, so a stale value never matches it.
    if (m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        ++m_depth;
        return;
    }
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_depth = 1;
    lockHeldHere = this;
}

void ReentrantLock::unlock()
{
    if (--m_depth > 0)
        return;
    lockHeldHere = nullptr;
    m_owner.store({}, std::memory_order_relaxed);
    m_mutex.unlock();
}

int ReentrantLock::depth() const
{
    return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id() ? m_depth : 0;
}

ReentrantLock* ReentrantLock::heldHere()
{
    return lockHeldHere;
}

ReentrantLock::Released::Released(ReentrantLock& lock)
    : m_lock(lock), m_depth(std::exchange(lock.m_depth, 1))
{
    m_lock.unlock();
}

ReentrantLock::Released::~Released()
{
    m_lock.lock();
    m_lock.m_depth = m_depth;
}

} // namespace Karvelonite
