#pragma once

#include "core/error.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace Karvelonite {

enum class LogLevel
{
    error = 1,
    warning = 2,
    info = 3,
    debug = 4,
    trace = 5,
};

namespace logsettings {
inline constinit std::atomic<int> dbg_level{2};
inline constinit std::atomic<int> dbg_callbacklevel{-1};
inline constinit std::atomic<kr_logcallback_t> dbg_logcallback{nullptr};
} // namespace logsettings

/// Errors always pass, because they become the last-error text.
inline bool passesLogFilter(LogLevel level) noexcept
{
    const int number = static_cast<int>(level);
    return level == LogLevel::error || number <= logsettings::dbg_level ||
           number <= logsettings::dbg_callbacklevel;
}

std::ostream& dbg_logstream();

/// Copies the text of the latest error by the rule of copyText().
std::size_t copyLastErrorMessage(char* buffer, std::size_t size);

/// How many error lines this thread has logged so far. Noted before a step, it lets causeOf() tell
/// the step's own lines from older ones.
std::uint64_t errorLinesLogged() noexcept;

/// The text of the error line that told why `exception` was thrown, in its handler on the thread
/// that threw it: the latest error line that this thread logged after `errorLinesBefore` were
/// counted, or the code's name if the step logged none.
std::string causeOf(const kr_exception& exception, std::uint64_t errorLinesBefore);

/// A failure that is reported only after more work, whose own error lines would hide its cause:
/// it keeps the cause's text. Made in the handler of the failure.
class kr_deferred_exception final : public kr_exception
{
public:
    kr_deferred_exception(const kr_exception& failure, std::uint64_t errorLinesBefore)
        : kr_exception(failure.errorCode()), m_cause(causeOf(failure, errorLinesBefore))
    {}

    const std::string& cause() const noexcept { return m_cause; }

private:
    std::string m_cause;
};

/// The function that a log line is attributed to, and the way to write such a line:
///
///     here().trace("Reset switch matrix");                    // the enclosing function
///     Origin{"kr1_probe", "writeSRChain"}.fail(code, "text"); // shared code, on a class's behalf
class Origin
{
public:
    /// A free function in the library's namespace, or "class::method".
    constexpr explicit Origin(std::string_view function) : m_function(function) {}
    constexpr Origin(std::string_view scope, std::string_view function)
        : m_scope(scope), m_function(function)
    {}
    constexpr explicit Origin(std::source_location location) : m_signature(location.function_name())
    {}

    /// Namespace, class and method, joined by "::".
    std::string name() const;

    template <typename... Parts>
    void log(LogLevel level, const Parts&... parts) const;

    // clang-format off
    template <typename... Parts> void error(const Parts&... parts) const { log(LogLevel::error, parts...); }
    template <typename... Parts> void warning(const Parts&... parts) const { log(LogLevel::warning, parts...); }
    template <typename... Parts> void info(const Parts&... parts) const { log(LogLevel::info, parts...); }
    template <typename... Parts> void trace(const Parts&... parts) const { log(LogLevel::trace, parts...); }
    // clang-format on

    /// Logs an error and throws `code`; TIMEOUT is thrown as a kr_timeout_exception.
    template <typename... Parts>
    [[noreturn]] void fail(KR_ErrorCode code, const Parts&... parts) const
    {
        error(parts...);
        raise(code);
    }

private:
    [[noreturn]] static void raise(KR_ErrorCode code);

    std::string_view m_scope;
    std::string_view m_function;
    const char* m_signature = nullptr;
};

/// The calling function; inside a lambda, the function around it.
constexpr Origin here(std::source_location location = std::source_location::current())
{
    return Origin{location};
}

/// One log statement: collects a line and emits it when it ends. Filtered out, it does nothing.
/// Numbers are written alike in every locale, and a byte is a number.
class LogMessage
{
public:
    LogMessage(std::ostream& console, const Origin& origin, LogLevel level);
    ~LogMessage();

    template <typename T>
    LogMessage& operator<<(const T& value)
    {
        if (m_text) {
            if constexpr (std::is_same_v<T, std::uint8_t>)
                *m_text << unsigned{value};
            else
                *m_text << value;
        }
        return *this;
    }

private:
    void emit(const std::string& text) const;

    std::ostream& m_console;
    Origin m_origin;
    LogLevel m_level;
    std::optional<std::ostringstream> m_text;
};

template <typename... Parts>
void Origin::log(LogLevel level, const Parts&... parts) const
{
    if (passesLogFilter(level))
        (LogMessage{dbg_logstream(), *this, level} << ... << parts);
}

/// An error code that remembers the function that gave it to fail().
struct Failure
{
    Failure(KR_ErrorCode errorCode, Origin where = Origin{std::source_location::current()})
        : code(errorCode), origin(where)
    {}

    KR_ErrorCode code;
    Origin origin;
};

/// Logs an error in the calling function's name and throws its code.
template <typename... Parts>
[[noreturn]] void fail(const Failure& failure, const Parts&... parts)
{
    failure.origin.fail(failure.code, parts...);
}

/// Writes a line on the console whatever the thresholds, as the self-tests do.
template <typename... Parts>
void printLine(const Parts&... parts)
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    (line << ... << parts) << '\n';
    dbg_logstream() << line.str() << std::flush;
}

/// A number in as few digits as read back to the same double: 2.0000000000000004, not 2.
struct Exact
{
    double value;
};

std::ostream& operator<<(std::ostream& stream, Exact number);

constexpr Exact exact(double value)
{
    return {value};
}

/// A number in lower-case hexadecimal; see hex() and hex0x().
struct Hexadecimal
{
    std::uint64_t value;
    bool prefixed;
};

std::ostream& operator<<(std::ostream& stream, Hexadecimal number);

/// "3a"
constexpr Hexadecimal hex(std::uint64_t value)
{
    return {value, false};
}

/// "0x3a", but "0" for zero.
constexpr Hexadecimal hex0x(std::uint64_t value)
{
    return {value, true};
}

} // namespace Karvelonite
