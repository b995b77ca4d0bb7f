#pragma once

#include "core/log.h"
#include "transport/consumer.h"

#include <span>
#include <vector>

namespace Karvelonite {

/// Fills `matrix` with a row of `length` AP samples for each of the first channels.
void bist_capture_channels(ReadPort<electrodePacket>& port, std::span<double> matrix,
                           std::size_t length, const Origin& origin);

namespace selftest {

/// What the electrodes of a first-generation probe pick up from the test oscillator, at gain 50.
class SignalRecording
{
public:
    SignalRecording(ReadPort<electrodePacket>& port, const Origin& origin)
        : m_port(port), m_origin(origin)
    {}

    /// Records the next `count` electrodes, which the first `count` channels are connected to.
    void capture(int count);

    /// Logs each electrode whose frequency or amplitude is off, and fails with BIST_ERROR unless
    /// nine in ten are good.
    void judge() const;

private:
    bool isGood(std::size_t electrode) const;

    ReadPort<electrodePacket>& m_port;
    Origin m_origin;
    std::vector<double> m_counts;
};

} // namespace selftest
} // namespace Karvelonite
