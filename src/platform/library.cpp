#include "platform/library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace Karvelonite::platform {

#ifdef _WIN32

namespace {

/// The system's text for an error, or its number.
std::string errorText(DWORD error)
{
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    // The system ends its texts with a line break, which would break the log line.
    while (length > 0 &&
           (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

} // namespace

Library::Library(std::string name) : m_name(std::move(name))
{
    const std::string file = m_name + ".dll";
    m_handle = LoadLibraryA(file.c_str());
    // Before anything else can set the thread's last error.
    const DWORD error = GetLastError();
    if (!m_handle)
        m_reason = file + ": " + errorText(error);
}

Library::AnyFunction Library::find(const char* name, unsigned ordinal)
{
    if (!m_handle)
        return nullptr;
    const char* key = ordinal ? MAKEINTRESOURCEA(ordinal) : name;
    const auto function =
        reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(m_handle), key));
    if (!function && m_reason.empty())
        m_reason = "it has no " + std::string{name} +
                   (ordinal ? " at ordinal " + std::to_string(ordinal) : std::string{});
    return function;
}

#else

Library::Library(std::string name)
    : m_name(std::move(name)),
      m_handle(dlopen(("lib" + m_name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL))
{
    // The loader's text names the file and what was wrong with it: absent, of another
    // architecture, or in need of a library that is itself missing.
    if (!m_handle) {
        const char* reason = dlerror();
        m_reason = reason ? reason : "lib" + m_name + ".so: the loader gives no reason";
    }
}

Library::AnyFunction Library::find(const char* name, unsigned /*ordinal*/)
{
    if (!m_handle)
        return nullptr;
    const auto function = reinterpret_cast<AnyFunction>(dlsym(m_handle, name));
    if (!function && m_reason.empty())
        m_reason = "it has no " + std::string{name};
    return function;
}

#endif

std::optional<std::string> Library::problem() const
{
    if (m_reason.empty())
        return std::nullopt;
    return loadFailure(m_name, m_reason);
}

std::string loadFailure(std::string_view library, std::string_view reason)
{
    std::string text{library};
    return text.append(" could not be loaded (").append(reason).append(")");
}

std::optional<std::string> withoutDriver(std::string_view platform,
                                         std::optional<std::string> problem)
{
    if (problem)
        problem->insert(0, "the " + std::string{platform} + " platform has no driver: ");
    return problem;
}

} // namespace Karvelonite::platform
