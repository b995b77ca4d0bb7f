#pragma once

namespace Karvelonite {

/// Marks the calling thread, while the object lives, as running an application's packet or log
/// callback. Such a callback may call in at any moment, beside whatever another thread is doing
/// with the slots, so what it calls must not set up a basestation that that thread may free.
class InApplicationCallback
{
public:
    InApplicationCallback() noexcept { ++depth; }
    InApplicationCallback(const InApplicationCallback&) = delete;
    InApplicationCallback& operator=(const InApplicationCallback&) = delete;
    ~InApplicationCallback() { --depth; }

    static bool here() noexcept { return depth > 0; }

private:
    static inline thread_local int depth = 0;
};

} // namespace Karvelonite
