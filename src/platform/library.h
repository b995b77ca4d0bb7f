#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Karvelonite::platform {

/// A shared library found by the system loader's ordinary search.
///
/// It is never unloaded: a stream thread may still be inside it while the process exits.
class Library
{
public:
    /// Loads `name`.dll on Windows and lib`name`.so elsewhere.
    explicit Library(std::string name);

    /// Points `function` at an export; false if there is none, or no library. The first export
    /// found missing is kept as the library's problem. Windows looks it up by `ordinal` where one
    /// is given.
    template <typename Function>
    bool bind(Function*& function, const char* name, unsigned ordinal = 0)
    {
        function = reinterpret_cast<Function*>(find(name, ordinal));
        return function != nullptr;
    }

    /// Why the library cannot be used: the loader's reason, or the first export that it lacks, as
    /// "FpgaManager could not be loaded (it has no SystemApi_Create)". Nothing while it can.
    std::optional<std::string> problem() const;

private:
    using AnyFunction = void (*)();
    AnyFunction find(const char* name, unsigned ordinal);

    std::string m_name;
    void* m_handle = nullptr;
    std::string m_reason;
};

/// "`library` could not be loaded (`reason`)": the one way a driver library's absence is told.
std::string loadFailure(std::string_view library, std::string_view reason);

/// A library's problem as the platform that it serves tells it: "the `platform` platform has no
/// driver: ..."; nothing while there is none.
std::optional<std::string> withoutDriver(std::string_view platform,
                                         std::optional<std::string> problem);

} // namespace Karvelonite::platform
