#include "sim/drivers/faults.h"

namespace sim {
namespace {

thread_local bool onStreamThread = false;

} // namespace

void Faults::plan(Plan fault)
{
    const std::lock_guard lock{m_mutex};
    m_plan = std::move(fault);
    m_hasStruck = false;
}

void Faults::clear()
{
    const std::lock_guard lock{m_mutex};
    m_plan.reset();
}

Faults::Effect Faults::onCall(std::string_view function)
{
    const bool counted = !onStreamThread;
    if (counted)
        ++m_calls;

    const std::lock_guard lock{m_mutex};
    if (!m_plan || !(m_plan->function.empty() ? counted : m_plan->function == function))
        return Effect::none;
    if (m_plan->countdown > 1) {
        --m_plan->countdown;
        return Effect::none;
    }
    m_hasStruck = true;
    const Effect effect = m_plan->effect;
    if (!m_plan->lasting)
        m_plan.reset();
    return effect;
}

void Faults::markStreamThread()
{
    onStreamThread = true;
}

bool Faults::isStreamThread()
{
    return onStreamThread;
}

} // namespace sim
