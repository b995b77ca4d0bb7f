#include "core/parameters.h"

#include "core/log.h"
#include "core/numeric.h"

namespace Karvelonite {

krglobalsettings& krglobalsettings::instance()
{
    static constinit krglobalsettings settings;
    return settings;
}

void krglobalsettings::set(kr_parameter_t key, double value)
{
    const double whole = std::trunc(value);
    switch (key) {
    case KR_PARAM_STREAM_LATENCY_US: setStreamLatencyUs(whole); return;
    case KR_PARAM_NEGATE_GAIN_CORRECTION: m_negateGainCorrection = whole != 0; return;
    case KR_PARAM_SKIP_PROBE_SN_CHECK: m_skipProbeSNCheck = whole != 0; return;
    }
    throw kr_exception{PARAMETER_INVALID};
}

int krglobalsettings::get(kr_parameter_t key) const
{
    switch (key) {
    case KR_PARAM_STREAM_LATENCY_US: return m_streamLatencyUs;
    case KR_PARAM_NEGATE_GAIN_CORRECTION: return m_negateGainCorrection;
    default: throw kr_exception{PARAMETER_INVALID};
    }
}

void krglobalsettings::restoreDefaults()
{
    m_streamLatencyUs = kDefaultLatencyUs;
    m_negateGainCorrection = false;
    m_skipProbeSNCheck = false;
}

void krglobalsettings::setStreamLatencyUs(double microseconds)
{
    if (!inRange(microseconds, kShortestLatencyUs, kLongestLatencyUs))
        fail(PARAMETER_INVALID, "Latency value out of range, value must be between ",
             kShortestLatencyUs, " and ", kLongestLatencyUs, " us.");
    m_streamLatencyUs = static_cast<int>(microseconds);
}

} // namespace Karvelonite
