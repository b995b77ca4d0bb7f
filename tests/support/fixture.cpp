/*
 * Replaces what the library shares across the process, such as its clock and its log callback, for
 * the length of a test, and undoes that in destructors. Log lines reach a static callback that
 * finds its object through one pointer, so a single LogCapture receives at a time. The body of
 * ~SimTest runs before its members are destroyed, so its checks still see the computer, the log
 * and the drivers in place.
 */
#include "tests/support/fixture.h"

#include "core/parameters.h"
#include "platform/memory.h"
#include "sim/core/violation.h"

#include <fstream>
#include <iostream>
#include <random>

namespace Karvelonite {

void PrintTo(KR_ErrorCode code, std::ostream* stream)
{
    *stream << errorName(code);
}

namespace test {
namespace {

LogCapture* currentCapture = nullptr;

} // namespace

VirtualClock::VirtualClock()
{
    platform::useClock(this);
    // Tests open thousands of queues, and use a few slots of each.
    platform::usePagesOnDemand(true);
}

VirtualClock::~VirtualClock()
{
    platform::useClock(nullptr);
    platform::usePagesOnDemand(false);
}

LogCapture::LogCapture()
{
    currentCapture = this;
    // This level is for the console, the next for the callback: 2 lets errors (1) and warnings (2)
    // through.
    dbg_setlevel(0);
    setLevel(2);
}

LogCapture::~LogCapture()
{
    dbg_setlogcallback(-1, nullptr);
    dbg_setlevel(2);
}

void LogCapture::setLevel(int level)
{
    dbg_setlogcallback(level, receive);
}

void LogCapture::clear()
{
    const std::lock_guard lock{m_mutex};
    m_lines.clear();
}

std::vector<std::string> LogCapture::lines(int level) const
{
    const std::lock_guard lock{m_mutex};
    std::vector<std::string> result;
    for (const auto& [lineLevel, line] : m_lines)
        if (lineLevel == level)
            result.push_back(line);
    return result;
}

std::string LogCapture::lastError() const
{
    const auto all = errors();
    return all.empty() ? "" : all.back();
}

void LogCapture::receive(int level, long long /*time*/, const char* function, const char* text)
{
    constexpr std::string_view kNamespace = "Karvelonite::";
    std::string line = function;
    EXPECT_THAT(line, StartsWith(std::string{kNamespace}));
    // With the text "done", "Karvelonite::krsystem::scan" becomes "krsystem::scan: done".
    line.erase(0, kNamespace.size()).append(": ").append(text);

    {
        // The lock ends before onLine runs, so that the hook may call lines() or clear() without
        // locking the mutex twice.
        const std::lock_guard lock{currentCapture->m_mutex};
        currentCapture->m_lines.emplace_back(level, line);
    }
    if (currentCapture->onLine)
        currentCapture->onLine(level, line);
}

ConsoleCapture::ConsoleCapture() : m_original(std::cout.rdbuf(m_text.rdbuf())) {}

ConsoleCapture::~ConsoleCapture()
{
    std::cout.rdbuf(m_original);
}

TemporaryFile::TemporaryFile(std::string_view content)
{
    std::random_device random;
    const auto unique = "karvelon-" + std::to_string(random()) + std::to_string(random());
    m_name = (std::filesystem::temp_directory_path() / unique).string();
    // The unnamed stream closes at the end of the statement, so the content is on disk before
    // anyone asks for the name.
    std::ofstream{m_name, std::ios::binary} << content;
}

TemporaryFile::~TemporaryFile()
{
    std::error_code ignored;
    std::filesystem::remove(m_name, ignored);
}

SimTest::~SimTest()
{
    krglobalsettings::instance().restoreDefaults();
    EXPECT_EQ(computer.openHandles(), 0u) << "driver handles have leaked";
    EXPECT_THAT(sim::takeViolations(), IsEmpty());
}

} // namespace test
} // namespace Karvelonite
