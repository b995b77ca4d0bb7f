#include "core/log.h"
#include "tests/support/allocations.h"
#include "tests/support/system.h"

#include <condition_variable>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace Karvelonite::test {
namespace {

struct Speaker
{
    template <typename T>
    const std::vector<T>* speak(T)
    {
        [] { here().warning("from a lambda"); }();
        fail(NO_SLOT, "byte ", std::uint8_t{7}, ", ", hex(0x3A), ", ", hex0x(255), ", ", hex0x(0));
    }
};

struct CountsFormatting
{
    int* count;
};

std::ostream& operator<<(std::ostream& stream, const CountsFormatting& value)
{
    return stream << ++*value.count;
}

using Log = SystemTest;

TEST_F(Log, ALineNamesItsFunction)
{
    EXPECT_EQ(resultOf([] { Speaker{}.speak(1); }), NO_SLOT);
    Origin{"kr1_probe", "OnOpen"}.warning("on its behalf");

    EXPECT_THAT(log.errors(), ElementsAre("test::Speaker::speak: byte 7, 3a, 0xff, 0"));
    EXPECT_THAT(log.warnings(), ElementsAre("test::Speaker::speak: from a lambda",
                                            "kr1_probe::OnOpen: on its behalf"));
}

TEST_F(Log, ConsoleAndCallbackHaveTheirOwnThresholds)
{
    const ConsoleCapture console;
    dbg_setlevel(2);
    log.setLevel(4);
    for (int level = 0; level <= 5; ++level)
        Origin{"f"}.log(LogLevel{level}, "level ", level);

    std::string text = console.text();
    for (std::size_t at = 0; (at = text.find("] ", at + 1)) != std::string::npos;) {
        EXPECT_TRUE(text[at + 4] == ':' && text[at + 7] == ':') << text;
        text.replace(at + 2, 8, "T");
    }
    EXPECT_EQ(text, "[???] T | (Karvelonite::f) level 0\n"
                    "[ERROR  ] T | (Karvelonite::f) level 1\n"
                    "[WARNING] T | (Karvelonite::f) level 2\n");
    EXPECT_THAT(log.lines(4), ElementsAre("f: level 4"));
    EXPECT_THAT(log.lines(5), IsEmpty());
}

TEST_F(Log, AFilteredLineIsNotFormatted)
{
    int count = 0;
    here().info(CountsFormatting{&count});
    LogMessage{dbg_logstream(), here(), LogLevel::trace} << CountsFormatting{&count};
    EXPECT_EQ(count, 0);
}

TEST_F(Log, AFilteredLineAllocatesNothing)
{
    const auto writeLine = [] { here().trace("too long for a string to hold in itself: ", 1.5); };
    EXPECT_EQ(allocationsIn(writeLine), 0u);
    log.setLevel(5);
    EXPECT_GT(allocationsIn(writeLine), 0u);
}

TEST_F(Log, TheLastErrorIsKeptWithAllOutputOffAndInAnyLocale)
{
    struct Thousands : std::numpunct<char>
    {
        std::string do_grouping() const override { return "\3"; }
    };
    dbg_setlogcallback(-1, nullptr);
    const std::locale before = std::locale::global({std::locale::classic(), new Thousands});
    here().error("slot ", 12345);
    std::locale::global(before);

    char text[32] = "untouched";
    EXPECT_EQ(getLastErrorMessage(text, 0), 0u);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(getLastErrorMessage(nullptr, 32), 0u);
    EXPECT_EQ(getLastErrorMessage(text, 4), 3u);
    EXPECT_STREQ(text, "slo");
    EXPECT_EQ(getLastErrorMessage(text, sizeof text), 10u);
    EXPECT_STREQ(text, "slot 12345");
}

// A call that the log callback makes may log too. Its lines must not reach the callback, which
// would then run inside itself until the stack overflows.
TEST_F(Log, ALineOfACallInsideTheLogCallbackGoesOnlyToTheConsoleAndTheLastError)
{
    const ConsoleCapture console;
    dbg_setlevel(1);
    int calls = 0;
    log.onLine = [&](int, const std::string&) {
        ++calls;
        EXPECT_EQ(openBS(7), NO_SLOT);
    };
    EXPECT_EQ(openBS(9), NO_SLOT);
    log.onLine = nullptr;

    EXPECT_THAT(log.errors(), ElementsAre("krsystem::getSlot: no slot found at index 9"));
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(console.text(), AllOf(HasSubstr("no slot found at index 9\n"),
                                      HasSubstr("no slot found at index 7\n")));
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 7");
}

TEST_F(Log, ALogCallbackThatThrowsStillHearsTheLinesThatFollow)
{
    log.onLine = [](int, const std::string&) { throw std::runtime_error{"from the callback"}; };
    EXPECT_EQ(openBS(8), NO_SLOT);
    log.onLine = nullptr;
    EXPECT_EQ(openBS(6), NO_SLOT);

    EXPECT_THAT(log.errors(), ElementsAre(EndsWith("index 8"), EndsWith("index 6")));
}

// The console prints a line by its own threshold, whether the callback returns or throws. A line
// that a call inside the callback logs is printed first, when that call logs it.
TEST_F(Log, TheConsolePrintsTheLineHoweverTheLogCallbackEnds)
{
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "a callback that throws" : "a callback that returns");
        const ConsoleCapture console;
        dbg_setlevel(1);
        log.onLine = [&](int, const std::string&) {
            EXPECT_EQ(openBS(7), NO_SLOT);
            if (throws)
                throw std::runtime_error{"from the callback"};
        };
        EXPECT_EQ(openBS(9), NO_SLOT);
        log.onLine = nullptr;

        std::vector<std::string> lines;
        std::istringstream text{console.text()};
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        EXPECT_THAT(lines, ElementsAre(AllOf(StartsWith("[ERROR  ]"), EndsWith("index 7")),
                                       AllOf(StartsWith("[ERROR  ]"), EndsWith("index 9"))));
    }
}

TEST_F(Log, AHandlerMadeInsideTheLogCallbackIsAnnouncedOnlyOnce)
{
    // Built first, so that its version line does not call the callback too.
    int latency = 0;
    ASSERT_EQ(getParameter(KR_PARAM_STREAM_LATENCY_US, &latency), SUCCESS);
    log.setLevel(3);
    std::vector<kr_handle_t> handles(2);
    int calls = 0;
    log.onLine = [&](int, const std::string&) {
        ASSERT_EQ(calls++, 0);
        EXPECT_EQ(createSystemEventCallback(&handles[1], [](auto...) {}, nullptr), SUCCESS);
    };
    EXPECT_EQ(createSystemEventCallback(&handles[0], [](auto...) {}, nullptr), SUCCESS);
    log.onLine = nullptr;

    EXPECT_THAT(log.lines(3), ElementsAre("krsystem::registerEventHandler: System event handler "
                                          "registered"));
    for (kr_handle_t& handle : handles)
        EXPECT_EQ(destroyHandle(&handle), SUCCESS);
}

TEST_F(Log, AnotherThreadsLineReachesTheCallbackWhileOneThreadIsInsideIt)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool otherLineHeard = false;
    const std::thread::id first = std::this_thread::get_id();
    // The waits are bounded only so that a fault fails instead of hanging.
    log.onLine = [&](int, const std::string&) {
        std::unique_lock lock{mutex};
        if (std::this_thread::get_id() != first) {
            otherLineHeard = true;
            changed.notify_all();
            return;
        }
        inside = true;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(lock, 30s, [&] { return otherLineHeard; }));
    };

    std::thread other{[&] {
        {
            std::unique_lock lock{mutex};
            EXPECT_TRUE(changed.wait_for(lock, 30s, [&] { return inside; }));
        }
        EXPECT_EQ(setParameter(KR_PARAM_STREAM_LATENCY_US, 1), PARAMETER_INVALID);
    }};
    EXPECT_EQ(openBS(9), NO_SLOT);
    other.join();
    log.onLine = nullptr;

    EXPECT_THAT(log.errors(), ElementsAre(EndsWith("index 9"), StartsWith("krglobalsettings::")));
}

} // namespace
} // namespace Karvelonite::test
