#pragma once

#include <string>

namespace Karvelonite::platform {

/// A shared library found by the system loader's ordinary search.
///
/// It is never unloaded: a stream thread may still be inside it while the process exits.
class Library
{
public:
    /// Loads `name`.dll on Windows and lib`name`.so elsewhere.
    explicit Library(const std::string& name);

    /// Points `function` at an export; false if there is none, or no library.
    /// Windows looks it up by `ordinal` where one is given.
    template <typename Function>
    bool bind(Function*& function, const char* name, unsigned ordinal = 0) const
    {
        function = m_handle ? reinterpret_cast<Function*>(find(name, ordinal)) : nullptr;
        return function != nullptr;
    }

private:
    using AnyFunction = void (*)();
    AnyFunction find(const char* name, unsigned ordinal) const;

    void* m_handle;
};

} // namespace Karvelonite::platform
