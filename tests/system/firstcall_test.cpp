#include "tests/support/rig.h"

#include <array>
#include <atomic>
#include <cstdlib>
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

} // namespace
} // namespace Karvelonite::test
