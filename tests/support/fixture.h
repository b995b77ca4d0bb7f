#pragma once

#include "KarvelonAPI.h"
#include "core/error.h"
#include "platform/clock.h"
#include "sim/core/timeline.h"
#include "sim/drivers/computer.h"
#include "tests/support/drivers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace Karvelonite {

void PrintTo(KR_ErrorCode code, std::ostream* stream);

namespace test {

using namespace ::testing;
using namespace std::chrono_literals;

/// Makes the library live in the simulator's virtual time, where a sleep costs nothing.
class VirtualClock final : platform::Clock
{
public:
    VirtualClock();
    ~VirtualClock();

    void advance(sim::Time duration) { m_time.advance(duration); }

    /// How long `action` takes.
    template <typename Action>
    std::chrono::milliseconds measure(Action&& action)
    {
        const sim::Time start = sim::now();
        action();
        return std::chrono::duration_cast<std::chrono::milliseconds>(sim::now() - start);
    }

private:
    platform::TimePoint now() override { return platform::TimePoint{sim::now()}; }
    void sleep(platform::Duration duration) override { advance(duration); }
    void yield() override { advance(1ms); }

    sim::VirtualTime m_time;
};

/// Collects the log, down to warnings unless told otherwise, and keeps it off the console.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    void setLevel(int level);
    void clear();

    /// The lines of one level, each as "class::method: text".
    std::vector<std::string> lines(int level) const;
    std::vector<std::string> errors() const { return lines(1); }
    std::vector<std::string> warnings() const { return lines(2); }
    /// The last of errors(), or nothing.
    std::string lastError() const;

    /// Sees each line as it is logged, on the thread that logs it, after it has been kept. Set it
    /// before the threads that log start.
    std::function<void(int level, const std::string& line)> onLine;

private:
    static void receive(int level, long long time, const char* function, const char* text);

    mutable std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};

/// The warnings of a calibration file whose reading a malformed row ended, or of one read whole.
inline Matcher<std::vector<std::string>> calibrationWarnings(bool endedEarly)
{
    if (endedEarly)
        return ElementsAre(HasSubstr("the rest of the file was not read"));
    return IsEmpty();
}

/// Collects standard output.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();

    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::streambuf* m_original;
};

/// A file that lasts as long as the object.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::string_view content);
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    const char* name() const { return m_name.c_str(); }

private:
    std::string m_name;
};

/// What an export would make of `action`.
template <typename Action>
KR_ErrorCode resultOf(Action&& action)
{
    try {
        action();
        return SUCCESS;
    } catch (const kr_exception& failure) {
        return failure.errorCode();
    }
}

/// The ground of every test: virtual time, a captured log, and a computer without devices.
/// At its end, the simulator must have seen no violation and have all its handles back.
class SimTest : public Test
{
protected:
    ~SimTest() override;

    VirtualClock clock;
    LogCapture log;
    sim::Computer computer;
    SimulatedDrivers drivers;
};

} // namespace test
} // namespace Karvelonite
