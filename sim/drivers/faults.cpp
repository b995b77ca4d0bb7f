/*
 * Decides which simulated driver call a planned fault strikes. The single plan is guarded by a
 * mutex, while the call counts are atomics outside it. The flag that keeps stream threads out of
 * those counts is per thread.
 */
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

Faults::Fate Faults::onCall(std::string_view function)
{
    const bool counted = !onStreamThread;
    if (counted) {
        ++m_calls;
        const Driver driver = function.starts_with("FT_") ? Driver::d3xx : Driver::fpgaManager;
        ++m_callsOf[static_cast<int>(driver)];
    }

    const std::lock_guard lock{m_mutex};
    if (!m_plan || !(m_plan->function.empty() ? counted : m_plan->function == function))
        return {};
    // With a countdown of 3, two matching calls pass, leaving 2 and then 1, and the third is
    // struck.
    if (m_plan->countdown > 1) {
        --m_plan->countdown;
        return {};
    }
    m_hasStruck = true;
    // Copied first, since the reset destroys the plan.
    const Fate fate{m_plan->effect, m_plan->excess};
    if (!m_plan->lasting)
        m_plan.reset();
    return fate;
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
