#include "core/bits.h"
#include "core/numeric.h"
#include "core/text.h"
#include "core/wait.h"
#include "tests/support/fixture.h"

#include <array>
#include <limits>

namespace Karvelonite::test {
namespace {

TEST(FixedPoint, TruncatesAndWrapsForEveryDouble)
{
    using Limits = std::numeric_limits<double>;
    const std::pair<double, int> cases[] = {
        {0.5, 0x2000},       {-0.5, 0xE000}, {1.0, 0x4000},           {-1.0, 0xC000},
        {2.0, 0x8000},       {4.0, 0},       {0.99999, 0x3FFF},       {-0.99999, 0xC001},
        {1e9 + 1.5, 0x6000}, {1e300, 0},     {Limits::infinity(), 0}, {Limits::quiet_NaN(), 0},
    };
    for (const auto& [value, code] : cases)
        EXPECT_EQ(to_q2_14(value), code) << value;

    EXPECT_EQ(from_q2_14(0xE000), -0.5);
    EXPECT_EQ(from_q2_14(0x8000), 2.0);
}

TEST(PatternMatch, WildcardsStandForOneCharacterOrAnyTail)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"PRB_", "PRB_*", true},
        {"PRB_XYZ", "PRB_*ignored", true},
        {"PRB", "PRB_*", false},
        {"KR3555", "KR35??", true},
        {"KR355", "KR35??", false},
        {"KR35555", "KR35??", false},
        {"kr3555", "KR35??", false},
        {"", "", true},
        {"K", "", false},
    };
    for (const auto& [text, pattern, matches] : cases)
        EXPECT_EQ(pattern_match(text, pattern), matches) << text << " against " << pattern;
}

TEST(BitArray, IsFilledLowestBitFirstAndCountsItsChanges)
{
    std::array<std::uint8_t, 2> array{};
    int cursor = 6;
    bitarray_append(array, cursor, 0b1'1101, 4);
    EXPECT_THAT(array, ElementsAre(0x40, 0x03));
    EXPECT_EQ(cursor, 10);

    EXPECT_EQ(bitarray_set(array, 6, true), 0);
    EXPECT_EQ(bitarray_set(array, 6, false), -1);
    EXPECT_EQ(bitarray_set(array, 15, true), +1);
}

using Waiting = SimTest;

TEST_F(Waiting, ShowsADotForEachHalfSecondBegun)
{
    const ConsoleCapture console;
    EXPECT_EQ(clock.measure([] { wait_with_dots(1001ms); }), 1500ms);
    wait_with_dots(0ms);
    EXPECT_EQ(console.text(), "...\n\n");
}

TEST_F(Waiting, APollEndsOnTimeAndSaysWhatItAwaited)
{
    const auto never = [] {
        pollUntil({50ms, 10ms}, "the tide", [] { return false; }, Origin{"f"});
    };
    EXPECT_EQ(clock.measure([&] { EXPECT_THROW(never(), kr_timeout_exception); }), 50ms);
    EXPECT_EQ(log.lastError(), "f: Timeout waiting for the tide");
}

} // namespace
} // namespace Karvelonite::test
