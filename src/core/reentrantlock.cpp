#include "core/reentrantlock.h"

namespace Karvelonite {
namespace {

/// Which lock this thread holds, if any. One at a time: the library has one lock of this kind.
thread_local ReentrantLock* lockHeldHere = nullptr;

} // namespace

void ReentrantLock::lock()
{
    if (lockHeldHere == this) {
        ++m_depth;
        return;
    }
    m_mutex.lock();
    m_depth = 1;
    lockHeldHere = this;
}

void ReentrantLock::unlock()
{
    if (--m_depth > 0)
        return;
    lockHeldHere = nullptr;
    m_mutex.unlock();
}

int ReentrantLock::depth() const
{
    return lockHeldHere == this ? m_depth : 0;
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
