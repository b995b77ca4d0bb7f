#pragma once

#include "platform/library.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Karvelonite::platform {

/// A driver library's table of functions: bound on first use, unless another has been put in place.
/// Where there is none, the binding keeps why.
template <typename Table, std::optional<Table> (*bind)(Library&)>
class Binding
{
public:
    constexpr explicit Binding(const char* library) : m_library(library) {}

    const Table* table() const
    {
        if (m_replacement)
            return m_replacement->table;
        bindOnce();
        return m_installed ? &*m_installed : nullptr;
    }

    /// Why table() is null, as "FpgaManager could not be loaded (...)"; nothing while it is not.
    const std::optional<std::string>& problem() const
    {
        if (m_replacement)
            return m_replacement->problem;
        bindOnce();
        return m_problem;
    }

    /// problem(), the first time it is asked since the library was bound or replaced, so that it
    /// is logged once; nothing after.
    std::optional<std::string> problemOnce()
    {
        return problem() && !m_told.test_and_set() ? problem() : std::nullopt;
    }

    /// Puts `table` in the library's place, or the library itself back for nullopt. A null table
    /// makes the library missing, as if the loader had given `reason`.
    void use(std::optional<const Table*> table, std::string_view reason)
    {
        if (!table)
            m_replacement.reset();
        else if (*table)
            m_replacement = Replacement{*table, std::nullopt};
        else
            m_replacement = Replacement{nullptr, loadFailure(m_library, reason)};
        m_told.clear();
    }

private:
    struct Replacement
    {
        const Table* table;
        std::optional<std::string> problem;
    };

    void bindOnce() const
    {
        std::call_once(m_bound, [this] {
            Library library{m_library};
            m_installed = bind(library);
            m_problem = library.problem();
        });
    }

    const char* m_library;
    mutable std::once_flag m_bound;
    // Apart from its problem, so that a stream thread still inside the library while the process
    // exits finds its table untouched by the destructors.
    mutable std::optional<Table> m_installed;
    mutable std::optional<std::string> m_problem;
    std::optional<Replacement> m_replacement;
    std::atomic_flag m_told;
};

} // namespace Karvelonite::platform
