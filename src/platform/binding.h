#pragma once

#include <optional>

namespace Karvelonite::platform {

/// A driver library's table of functions: bound on first use, unless another has been put in place.
template <typename Table, std::optional<Table> (*bind)()>
class Binding
{
public:
    const Table* table() const
    {
        if (m_replacement)
            return *m_replacement;
        static const std::optional<Table> installed = bind();
        return installed ? &*installed : nullptr;
    }

    void replace(std::optional<const Table*> replacement) { m_replacement = replacement; }

private:
    std::optional<const Table*> m_replacement;
};

} // namespace Karvelonite::platform
