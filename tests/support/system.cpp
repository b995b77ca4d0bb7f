/*
 * Brings the library back to an unloaded state after a test, and helps tests that wait for other
 * threads in real time. ~SystemTest runs before ~SimTest, so everything is unmapped before the
 * check for open driver handles.
 */
#include "tests/support/system.h"

#include "core/krobject.h"
#include "system/krsystem.h"

#include <atomic>
#include <cstdlib>
#include <list>
#include <thread>

namespace Karvelonite::test {

SystemTest::~SystemTest()
{
    unloadLibrary();
    // The size of the whole handle table: a smaller number means that something still holds a
    // handle.
    EXPECT_EQ(freeHandles(), 512);
}

void SystemTest::unloadLibrary()
{
    // Does not build a system object just to take it down. If there is none, the loop ends at
    // once.
    const krsystem* const system = krsystem::existingInstance();
    for (int slot = 0; system && slot < krsystem::kSlotCount; ++slot)
        EXPECT_TRUE(!system->isSlotMapped(slot) || unmapBS(slot) == SUCCESS);
    krsystem::discardIfIdle();
}

int freeHandles()
{
    // A list never moves its elements as it grows. They give their handles back on return, after
    // being counted.
    std::list<krobject> objects;
    while (tolerate([&] { objects.emplace_back(nullptr); })) {
    }
    return static_cast<int>(objects.size());
}

std::vector<int> deviceNumbers(int room)
{
    std::vector<basestationID> devices(room);
    devices.resize(getDeviceList(devices.data(), room));
    std::vector<int> numbers;
    for (const basestationID& device : devices)
        numbers.push_back(device.id);
    return numbers;
}

bool waitFor(const std::function<bool()>& condition)
{
    constexpr auto kPatience = 20s;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition())
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::yield();
    return true;
}

KR_ErrorCode callOnAnotherThread(const std::function<KR_ErrorCode()>& call,
                                 const std::function<void()>& meanwhile)
{
    std::atomic<bool> done = false;
    KR_ErrorCode result = FAILED;
    std::thread caller{[&] {
        result = call();
        done = true;
    }};
    // Letting virtual time pass waits for the stream threads, which a call that hangs may hold up
    // too: it must not keep this thread from the deadline.
    std::thread passing{[&] {
        // Runs `meanwhile` at least once, even if the call has already returned.
        do {
            meanwhile();
            std::this_thread::yield();
        } while (!done);
    }};
    if (!waitFor([&] { return done.load(); })) {
        ADD_FAILURE() << "the call hangs";
        // Returning would destroy threads that are still joinable, which calls std::terminate.
        // _Exit runs no destructors.
        std::_Exit(EXIT_FAILURE);
    }
    caller.join();
    passing.join();
    return result;
}

std::string lastErrorMessage()
{
    char text[256] = {};
    getLastErrorMessage(text, sizeof text);
    return text;
}

} // namespace Karvelonite::test
