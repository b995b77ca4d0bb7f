#pragma once

#include "tests/support/system.h"

#include <array>
#include <atomic>
#include <ostream>

namespace Karvelonite::test {

/// A call that a callback may make.
struct Call
{
    const char* name;
    void (*make)();
};

inline void PrintTo(const Call& call, std::ostream* stream)
{
    *stream << call.name;
}

inline const Call kListTheDevices{"GetDeviceList", [] {
                                      std::array<basestationID, 8> devices{};
                                      EXPECT_GE(getDeviceList(devices.data(), 8), 1);
                                  }};

/// A call that a callback makes once, the first time that it runs after arm(), while a thread that
/// holds the system's lock waits until it is being made.
class ArmedCall
{
public:
    explicit ArmedCall(const Call& call) : m_call(call) {}

    void arm() { m_armed = true; }
    bool isArmed() const { return m_armed; }
    /// Waits, in real time, until the callback is making the call.
    bool awaitCalling() const
    {
        return waitFor([&] { return m_calling.load(); });
    }
    bool wasMade() const { return m_made; }

    void operator()()
    {
        if (m_armed && !m_calling.exchange(true)) {
            m_call.make();
            m_made = true;
        }
    }

    /// A packet callback whose `user` is the ArmedCall.
    static void inPacketCallback(const kr_packet_t&, const void* user)
    {
        (*static_cast<ArmedCall*>(const_cast<void*>(user)))();
    }

private:
    const Call& m_call;
    std::atomic<bool> m_armed = false, m_calling = false, m_made = false;
};

} // namespace Karvelonite::test
