#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace Karvelonite {

/// A lock that one thread holds at a time, and may take again inside its own hold: an event
/// handler's call inside a scan. A thread that holds it lets go of it entirely while it waits for a
/// stream thread (see awaitOtherThread()), since that thread's callbacks may call in and need it.
class ReentrantLock
{
public:
    void lock();
    void unlock();

    /// How many holds the calling thread has; 0 if it has none.
    int depth() const;

    /// The lock that the calling thread holds, if any.
    static ReentrantLock* heldHere();

    /// Lets go of every hold of the calling thread until the object ends, and then takes them
    /// back.
    class Released
    {
    public:
        explicit Released(ReentrantLock& lock);
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;
        ~Released();

    private:
        ReentrantLock& m_lock;
        int m_depth;
    };

private:
    std::mutex m_mutex;
    /// Read and changed by the thread that holds the lock alone.
    int m_depth = 0;
};

/// Runs `wait`, which waits for another thread, without the ReentrantLock that the calling thread
/// may hold. A stream thread that is waited for may be in a callback that waits for that lock.
template <typename Wait>
void awaitOtherThread(Wait&& wait)
{
    std::optional<ReentrantLock::Released> released;
    if (ReentrantLock* const held = ReentrantLock::heldHere())
        released.emplace(*held);
    std::forward<Wait>(wait)();
}

} // namespace Karvelonite
