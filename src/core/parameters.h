#pragma once

#include "KarvelonAPI.h"

#include <atomic>

namespace Karvelonite {

/// The global parameters: one set a process, readable from any thread.
class krglobalsettings
{
public:
    static constexpr int kShortestLatencyUs = 20;
    static constexpr int kLongestLatencyUs = 250'000;

    static krglobalsettings& instance();

    /// The value is truncated toward zero. An unknown key fails without a message.
    void set(kr_parameter_t key, double value);
    int get(kr_parameter_t key) const;
    void restoreDefaults();

    int streamLatencyUs() const { return m_streamLatencyUs; }
    bool negateGainCorrection() const { return m_negateGainCorrection; }
    bool skipProbeSNCheck() const { return m_skipProbeSNCheck; }

private:
    static constexpr int kDefaultLatencyUs = 132;

    void setStreamLatencyUs(double microseconds);

    std::atomic<int> m_streamLatencyUs = kDefaultLatencyUs;
    std::atomic<bool> m_negateGainCorrection = false;
    std::atomic<bool> m_skipProbeSNCheck = false;
};

} // namespace Karvelonite
