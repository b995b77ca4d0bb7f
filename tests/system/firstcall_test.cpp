#include "tests/support/rig.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

// The first call that needs the system builds it, and scans for devices meanwhile. Only that
// call's own thread, whose log callback may call in, is answered from the system as it is so far;
// every other thread's call waits until the system is whole.

namespace Karvelonite::test {
namespace {

using TheFirstCall = Rig;

TEST_F(TheFirstCall, MakesAnotherThreadsCallWaitUntilTheSystemHasScanned)
{
    attachBox();
    log.setLevel(3);
    std::atomic<bool> building = false, calling = false;
    std::atomic<int> listed = -1;
    std::array<basestationID, 4> devices{};
    std::thread other{[&] {
        if (!waitFor([&] { return building.load(); }))
            return;
        calling = true;
        listed = getDeviceList(devices.data(), static_cast<int>(devices.size()));
    }};
    // The build goes on to scan once the other thread is making its call.
    log.onLine = [&](int, const std::string& line) {
        if (!line.starts_with("krsystem::krsystem: KarvelonAPI version"))
            return;
        building = true;
        EXPECT_TRUE(waitFor([&] { return calling.load(); })) << "the other thread did not call";
    };

    std::vector<int> found;
    EXPECT_EQ(callOnAnotherThread([&] {
                  found = deviceNumbers();
                  return SUCCESS;
              }),
              SUCCESS);
    if (!waitFor([&] { return listed >= 0; })) {
        ADD_FAILURE() << "the other thread's call hangs";
        std::_Exit(EXIT_FAILURE);
    }
    other.join();
    log.onLine = nullptr;

    EXPECT_THAT(found, ElementsAre(kBoxSerialNumber));
    EXPECT_EQ(listed, 1);
    EXPECT_THAT(devices[0], FieldsAre(KR_PLATFORM_USB, kBoxSerialNumber));
}

/// A system-event handler that notes whether it is told anything after its handle is destroyed.
struct Watched
{
    kr_handle_t handle = nullptr;
    std::atomic<bool> made = false, destroyed = false, toldAfterwards = false;

    static void receive(krsystemevent_t, const void*, const void* user)
    {
        auto& self = *static_cast<Watched*>(const_cast<void*>(user));
        if (self.destroyed)
            self.toldAfterwards = true;
    }
};

TEST_F(TheFirstCall, NeverTellsAHandlerThatAnotherThreadsLogCallbackDestroysMeanwhile)
{
    // Long enough for the other thread to destroy the handler, if it does not wait for the build.
    constexpr auto kTimeToDestroy = 100ms;
    attachBox();
    log.setLevel(3);
    Watched handler;
    std::thread other{[&] {
        if (!waitFor([&] { return handler.made.load(); }))
            return;
        std::int16_t sample = 0;
        EXPECT_EQ(unpackData(nullptr, &sample, 1, nullptr), PARAMETER_INVALID);
    }};
    const std::thread::id otherThread = other.get_id();
    std::mutex destroying;
    std::condition_variable destroyedOne;
    // The build's log callback makes the handler, and the other thread's destroys it while the
    // build scans, which announces the box.
    log.onLine = [&](int, const std::string& line) {
        if (std::this_thread::get_id() == otherThread) {
            EXPECT_EQ(destroyHandle(&handler.handle), SUCCESS);
            const std::lock_guard lock{destroying};
            handler.destroyed = true;
            destroyedOne.notify_all();
        } else if (line.starts_with("krsystem::krsystem: KarvelonAPI version")) {
            EXPECT_EQ(createSystemEventCallback(&handler.handle, Watched::receive, &handler),
                      SUCCESS);
            handler.made = true;
            std::unique_lock lock{destroying};
            destroyedOne.wait_for(lock, kTimeToDestroy, [&] { return handler.destroyed.load(); });
        }
    };

    EXPECT_EQ(callOnAnotherThread(scanBS), SUCCESS);
    other.join();
    log.onLine = nullptr;

    EXPECT_TRUE(handler.destroyed);
    EXPECT_EQ(handler.handle, nullptr);
    EXPECT_FALSE(handler.toldAfterwards);
    EXPECT_THAT(deviceNumbers(), ElementsAre(kBoxSerialNumber));
}

} // namespace
} // namespace Karvelonite::test
