/*
 * Exercises the outermost layer of the C API, where no box is attached: how exceptions become
 * error codes, and how codes, versions and parameters are reported. Calls go straight into the
 * API, and the tests then read the return value, the output arguments and the captured log. The
 * log accumulates within a test, so the order of calls matters to what it is compared with.
 */
#include "api/frame.h"
#include "system/krsystem.h"
#include "tests/support/system.h"

#include <cmath>

namespace Karvelonite::test {
namespace {

using Frame = SystemTest;

TEST_F(Frame, NoExceptionLeavesAnExport)
{
    // A timeout is turned into its code without a log entry, which has to be checked before the
    // throws below add theirs.
    EXPECT_EQ(guarded([] { throw kr_timeout_exception{}; }), TIMEOUT);
    EXPECT_THAT(log.errors(), IsEmpty());

    EXPECT_EQ(guarded([] { throw std::bad_alloc{}; }), OUTOFMEMORY);
    EXPECT_EQ(guarded([] { throw std::length_error{"too long"}; }), FAILED);
    EXPECT_EQ(guarded([] { throw 42; }), FAILED);
    EXPECT_THAT(log.errors(), ElementsAre(EndsWith("Out of memory"), EndsWith("too long"),
                                          EndsWith("Unexpected exception")));
}

TEST_F(Frame, CodesKeepTheirNumbersAndNames)
{
    const std::pair<int, const char*> named[] = {
        {0, "SUCCESS"},  {8, "TIMEOUT"}, {27, "ERROR_SR_CHAIN"}, {30, "IO_ERROR"},
        {44, "NO_LINK"}, {57, "NO_IMU"}, {254, "NOTSUPPORTED"},  {255, "NOTIMPLEMENTED"}};
    for (const auto& [code, name] : named)
        EXPECT_STREQ(getErrorMessage(KR_ErrorCode{code}), name);
    for (const int code : {-1, 28, 29, 38, 40, 42, 58, 256})
        EXPECT_STREQ(getErrorMessage(KR_ErrorCode{code}), "[unknown error code]");
}

TEST_F(Frame, TheVersionCanBeAskedFor)
{
    int major = 0;
    int minor = 0;
    getAPIVersion(&major, nullptr);
    getAPIVersion(nullptr, &minor);
    EXPECT_EQ(std::pair(major, minor), std::pair(3, 70));

    char text[32];
    // The returned length leaves out the terminator: "3.70.3" has six characters.
    EXPECT_EQ(getAPIVersionFull(text, sizeof text), 6u);
    EXPECT_STREQ(text, "3.70.3");
    dbg_getversion_datetime(text, sizeof text);
    EXPECT_THAT(std::string{text}, SizeIs(24));
}

TEST_F(Frame, ACallThatIsAnsweredByItsArgumentsAloneScansNothing)
{
    // Starts at 7 so that the 0 below can only have been written by readPackets.
    int count = 7;
    EXPECT_EQ(detectBS(0, nullptr), SUCCESS);
    EXPECT_EQ(dbg_diagstats_read(40, nullptr), SUCCESS);
    EXPECT_EQ(readPackets(0, 1, 1, SOURCE_AP, nullptr, nullptr, 384, 0, &count), SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(selectElectrode(0, 1, 1, 0, 0, 12), WRONG_BANK);
    EXPECT_EQ(log.lastError(), "selectElectrode: unknown bank selected: bank 12");
    EXPECT_EQ(setReference(0, 1, 1, 0, 0, REF_EXT, 255), WRONG_BANK);
    EXPECT_EQ(krsystem::existingInstance(), nullptr);
}

TEST_F(Frame, ParametersAreCheckedAndTruncated)
{
    const auto latency = [] {
        return valueOf<double>(getParameter_double, KR_PARAM_STREAM_LATENCY_US);
    };
    EXPECT_EQ(latency(), 132);
    // The fraction is dropped before storing, so 250000.5 passes as 250000, while 19.9 is below
    // the minimum. 2^32 + 100 would look like a valid 100 if it wrapped to 32 bits.
    for (const double accepted : {20.0, 132.9, 250'000.5}) {
        EXPECT_EQ(setParameter_double(KR_PARAM_STREAM_LATENCY_US, accepted), SUCCESS);
        EXPECT_EQ(latency(), std::trunc(accepted));
    }
    for (const double refused : {19.9, 250'001.0, 4294967296.0 + 100, std::nan("")})
        EXPECT_EQ(setParameter_double(KR_PARAM_STREAM_LATENCY_US, refused), PARAMETER_INVALID);
    EXPECT_EQ(log.lastError(), "krglobalsettings::setStreamLatencyUs: Latency value out of range, "
                               "value must be between 20 and 250000 us.");

    // A flag is set by a nonzero whole part: 0.4 gives 0, and 2^32 gives 1 instead of wrapping to
    // 0.
    for (const auto& [value, stored] : {std::pair{0.4, 0}, {4294967296.0, 1}}) {
        EXPECT_EQ(setParameter_double(KR_PARAM_NEGATE_GAIN_CORRECTION, value), SUCCESS);
        EXPECT_EQ(valueOf<int>(getParameter, KR_PARAM_NEGATE_GAIN_CORRECTION), stored);
    }

    EXPECT_EQ(setParameter(KR_PARAM_SKIP_PROBE_SN_CHECK, 1), SUCCESS);
    EXPECT_EQ(getParameter(KR_PARAM_SKIP_PROBE_SN_CHECK, nullptr), PARAMETER_INVALID);
    EXPECT_EQ(setParameter(kr_parameter_t{2}, 0), PARAMETER_INVALID);
}

} // namespace
} // namespace Karvelonite::test
