/*
 * Runs the checks of a headstage tester attached to a port. The tester is reached in two steps,
 * first the KR1 headstage and then its tester, and either can be missing. The test exports use
 * GetHST(), which fails loudly, while HST_GetVersion() takes the same steps by itself to stay
 * quiet.
 */
#include "api/walk.h"
#include "headstage/kr1/kr1headstage.h"

namespace Karvelonite {
namespace {

// The cast to a pointer gives null for a headstage of another kind, so callers can choose how to
// answer. A cast to a reference would throw instead.
kr1_headstage* kr1HeadstageAt(int slot, int port)
{
    return dynamic_cast<kr1_headstage*>(&headstageAt(slot, port));
}

// Both refusals carry the code NO_HST, and only the text tells a wrong kind of headstage from a
// missing tester. As fail() does not return, the pointers are valid after each check.
kr1_HStester& GetHST(int slot, int port)
{
    constexpr Origin kGuard{"GetHST"};
    kr1_headstage* const attached = kr1HeadstageAt(slot, port);
    if (!attached)
        kGuard.fail(NO_HST, "Only KR1 headstage supports tester interface");
    kr1_HStester* const tester = attached->GetTester();
    if (!tester)
        kGuard.fail(NO_HST, "No headstage tester detected.");
    return *tester;
}

} // namespace

KR_ErrorCode HST_GetVersion(int slot, int port, int* major, int* minor)
{
    // Applications look for a tester with this call, so finding none is not worth a line.
    return guarded([&] {
        // GetHST() is not used here, because its fail() would report the missing tester. The
        // conditional keeps GetTester() from being called on a null headstage, so both cases meet
        // in the one test below.
        kr1_headstage* const attached = kr1HeadstageAt(slot, port);
        kr1_HStester* const tester = attached ? attached->GetTester() : nullptr;
        // Returning the code from the lambda hands it to the caller without an exception. The
        // version outputs stay unwritten.
        if (!tester)
            return NO_HST;
        const kr1_HStester::Version version = tester->GetVersion();
        deliver(major, version.majorVersion);
        deliver(minor, version.minorVersion);
        return SUCCESS;
    });
}

KR_ErrorCode HSTestVDDA1V2(int slot, int port)
{
    // The result is not passed back by the lambda, so a failed test has to throw to be seen by the
    // caller. The other HSTest exports follow the same pattern.
    return guarded([&] { GetHST(slot, port).test_VDDA1V2(); });
}

KR_ErrorCode HSTestVDDA1V8(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_VDDA1V8(); });
}

KR_ErrorCode HSTestVDDD1V2(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_VDDD1V2(); });
}

KR_ErrorCode HSTestVDDD1V8(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_VDDD1V8(); });
}

KR_ErrorCode HSTestI2C(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_I2C(); });
}

KR_ErrorCode HSTestMCLK(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_MCLK(); });
}

KR_ErrorCode HSTestPCLK(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_PCLK(); });
}

KR_ErrorCode HSTestPSB(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_PSB(); });
}

KR_ErrorCode HSTestNRST(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_NRST(); });
}

KR_ErrorCode HSTestREC_NRESET(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_REC_NRESET(); });
}

KR_ErrorCode HSTestOscillator(int slot, int port)
{
    return guarded([&] { GetHST(slot, port).test_Oscillator(); });
}

} // namespace Karvelonite
