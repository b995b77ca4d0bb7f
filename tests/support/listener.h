/*
 * Registers for system events as long as the object lives, and keeps each as text. The object's
 * own address is the callback's user pointer, so it must stay where it is.
 */
#pragma once

#include "tests/support/fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace Karvelonite::test {

/// Notes each system event as "mapped 1234", and then does what a test asks.
struct Listener
{
    // Members are initialized before this body runs, so even an event during registration finds
    // `events` and `then` ready.
    Listener() { EXPECT_EQ(createSystemEventCallback(&handle, receive, this), SUCCESS); }
    ~Listener() { EXPECT_EQ(destroyHandle(&handle), SUCCESS); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    static void receive(krsystemevent_t event, const void* data, const void* user)
    {
        // Indexed by the event's value: 3 from device 1234 gives "mapped 1234".
        constexpr const char* kNames[] = {"", "detected ", "lost ", "mapped ", "unmapped "};
        auto& self = *static_cast<Listener*>(const_cast<void*>(user));
        self.events.push_back(kNames[event] +
                              std::to_string(static_cast<const basestationID*>(data)->id));
        self.then(event);
    }

    std::vector<std::string> take() { return std::exchange(events, {}); }

    kr_handle_t handle = nullptr;
    std::vector<std::string> events;
    std::function<void(krsystemevent_t)> then = [](krsystemevent_t) {};
};

} // namespace Karvelonite::test
