#include "core/log.h"

#include "core/applicationcallback.h"
#include "core/immortal.h"
#include "core/scopeexit.h"
#include "core/text.h"
#include "platform/clock.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <mutex>

namespace Karvelonite {
namespace {

struct LastError
{
    std::mutex mutex;
    std::string lastErrorMessage;
};

LastError& lastError()
{
    static Immortal<LastError> state;
    return *state;
}

/// Unlike the last error, no other thread can overwrite it; the count tells whether it is newer
/// than a step that failed. It has nothing to destroy: a thread-local object that has, once a
/// thread has used it, keeps the library loaded until that thread ends.
struct ErrorLinesOfThisThread
{
    std::uint64_t count = 0;
    /// The latest, cut short if it is longer.
    std::array<char, 512> latest{};
};
thread_local ErrorLinesOfThisThread errorLinesOfThisThread;

/// A call that the log callback makes may log too. Such a line is not handed to the callback
/// again, which would run inside itself until the stack overflows; other threads' lines are.
thread_local bool insideLogCallback = false;

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::error: return "ERROR  ";
    case LogLevel::warning: return "WARNING";
    case LogLevel::info:
    case LogLevel::trace: return "INFO   ";
    case LogLevel::debug: return "DEBUG  ";
    }
    return "???";
}

std::string consoleLine(LogLevel level, std::time_t time, const std::string& function,
                        const std::string& text)
{
    const std::tm local = platform::localTime(time);
    char head[64];
    std::snprintf(head, sizeof head, "[%s] %02d:%02d:%02d | ", levelName(level), local.tm_hour,
                  local.tm_min, local.tm_sec);
    return head + (function.empty() ? "" : "(" + function + ") ") + text + '\n';
}

/// Reduces a compiler's signature to the qualified name: no result type, parameters, template
/// arguments or unnamed namespaces.
std::string qualifiedName(std::string signature)
{
    for (const std::string_view unnamed :
         {"{anonymous}::", "(anonymous namespace)::", "`anonymous-namespace'::"})
        for (std::size_t at = 0; (at = signature.find(unnamed)) != std::string::npos;)
            signature.erase(at, unnamed.size());

    std::string name;
    int templateDepth = 0;
    for (const char c : signature) {
        if (c == '<' || c == '>')
            templateDepth += c == '<' ? 1 : -1;
        else if (templateDepth > 0)
            continue;
        else if (c == '(')
            break;
        else if (c == ' ' || c == '*' || c == '&')
            name.clear();
        else
            name += c;
    }
    return name;
}

} // namespace

std::ostream& dbg_logstream()
{
    return std::cout;
}

std::size_t copyLastErrorMessage(char* buffer, std::size_t size)
{
    const std::lock_guard lock{lastError().mutex};
    return copyText(lastError().lastErrorMessage, buffer, size);
}

std::uint64_t errorLinesLogged() noexcept
{
    return errorLinesOfThisThread.count;
}

std::string causeOf(const kr_exception& exception, std::uint64_t errorLinesBefore)
{
    if (const auto* deferred = dynamic_cast<const kr_deferred_exception*>(&exception))
        return deferred->cause();
    if (errorLinesOfThisThread.count == errorLinesBefore)
        return exception.what();
    return errorLinesOfThisThread.latest.data();
}

std::string Origin::name() const
{
    if (m_signature)
        return qualifiedName(m_signature);

    std::string name = "Karvelonite::";
    if (!m_scope.empty())
        name.append(m_scope).append("::");
    return name.append(m_function);
}

void Origin::raise(KR_ErrorCode code)
{
    if (code == TIMEOUT)
        throw kr_timeout_exception{};
    throw kr_exception{code};
}

LogMessage::LogMessage(std::ostream& console, const Origin& origin, LogLevel level)
    : m_console(console), m_origin(origin), m_level(level)
{
    if (passesLogFilter(level))
        m_text.emplace().imbue(std::locale::classic());
}

LogMessage::~LogMessage()
{
    try {
        if (m_text)
            emit(m_text->str());
    } catch (...) { // NOLINT(bugprone-empty-catch): a line that cannot be logged is only lost
    }
}

void LogMessage::emit(const std::string& text) const
{
    const int level = static_cast<int>(m_level);
    const std::time_t time = std::time(nullptr);

    if (m_level == LogLevel::error) {
        const std::lock_guard lock{lastError().mutex};
        lastError().lastErrorMessage = text;
        copyText(text, errorLinesOfThisThread.latest.data(), errorLinesOfThisThread.latest.size());
        ++errorLinesOfThisThread.count;
    }

    const std::string function = m_origin.name();
    // After the callback, so that the lines that its own calls print come first; and also when it
    // throws, since the console's threshold is not the callback's to overrule.
    const auto toConsole = [&] {
        if (level <= logsettings::dbg_level)
            m_console << consoleLine(m_level, time, function, text) << std::flush;
    };
    try {
        if (level <= logsettings::dbg_callbacklevel && !insideLogCallback)
            if (const kr_logcallback_t callback = logsettings::dbg_logcallback) {
                insideLogCallback = true;
                // The callback's own calls may fail, and their lines are no cause of what this
                // thread was doing. A callback written in C++ may throw.
                const ErrorLinesOfThisThread outer = errorLinesOfThisThread;
                const ScopeExit leave{[&] {
                    insideLogCallback = false;
                    errorLinesOfThisThread = outer;
                }};
                const InApplicationCallback inCallback;
                callback(level, time, function.c_str(), text.c_str());
            }
    } catch (...) {
        toConsole();
        throw;
    }
    toConsole();
}

std::ostream& operator<<(std::ostream& stream, Exact number)
{
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number.value).ptr;
    return stream << std::string_view{digits.data(), end};
}

std::ostream& operator<<(std::ostream& stream, Hexadecimal number)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, number.prefixed ? "%#llx" : "%llx",
                  static_cast<unsigned long long>(number.value));
    return stream << digits;
}

} // namespace Karvelonite
