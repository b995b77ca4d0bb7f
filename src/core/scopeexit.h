#pragma once

#include <exception>
#include <utility>

namespace Karvelonite {

/// Runs `action`, which must not throw, however the scope ends.
template <typename Action>
class ScopeExit
{
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { m_action(); }

private:
    Action m_action;
};

/// Runs `action`, which must not throw, if the scope ends by an exception.
template <typename Action>
class ScopeFailure
{
public:
    explicit ScopeFailure(Action action) : m_action(std::move(action)) {}
    ScopeFailure(const ScopeFailure&) = delete;
    ScopeFailure& operator=(const ScopeFailure&) = delete;

    ~ScopeFailure()
    {
        if (std::uncaught_exceptions() > m_exceptionsInFlight)
            m_action();
    }

private:
    Action m_action;
    int m_exceptionsInFlight = std::uncaught_exceptions();
};

} // namespace Karvelonite
