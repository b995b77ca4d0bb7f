#pragma once

#include "tests/support/fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace Karvelonite::test {

/// The ground of tests that go through the exports. The first export that needs the system object
/// builds it and scans, so attach the hardware first. At the end everything is unmapped, and every
/// handle must have been returned.
class SystemTest : public SimTest
{
protected:
    ~SystemTest() override;

    /// Unmaps everything and forgets the system object, as unloading the library would.
    static void unloadLibrary();
};

/// The text that an export such as getProbeDriverID() copies out for an address.
template <typename Export, typename... Address>
std::string textOf(Export function, Address... address)
{
    char text[128] = {};
    EXPECT_EQ(function(address..., text, sizeof text - 1), SUCCESS);
    return text;
}

/// The value that an export such as readProbeSN() writes for an address.
template <typename T, typename Export, typename... Address>
T valueOf(Export function, Address... address)
{
    T value{};
    EXPECT_EQ(function(address..., &value), SUCCESS);
    return value;
}

/// How many more objects the handle table has room for.
int freeHandles();

/// The numbers of the first `room` devices that getDeviceList() gives.
std::vector<int> deviceNumbers(int room = 32);

/// What getLastErrorMessage() gives.
std::string lastErrorMessage();

/// Waits in real time, for what other threads do: false if `condition` is still false after 20 s.
bool waitFor(const std::function<bool()>& condition);

/// Runs `call` on a thread of its own, and ends the test program if it does not return within
/// 20 s: a thread that hangs cannot be joined. Until it returns, `meanwhile` runs over and over on
/// another thread, so that the deadline holds even if the call's hang holds it up too.
KR_ErrorCode callOnAnotherThread(
    const std::function<KR_ErrorCode()>& call, const std::function<void()>& meanwhile = [] {});

} // namespace Karvelonite::test
