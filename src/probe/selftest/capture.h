#pragma once

#include "core/scopeexit.h"
#include "core/wait.h"
#include "device/probe.h"

#include <functional>
#include <span>

namespace Karvelonite::selftest {

/// The most packets that one read takes; the stream thread waits for the queue meanwhile.
inline constexpr int kLargestRead = 2048;

/// How long a capture goes on without a packet.
inline constexpr auto kSilenceLimit = 5s;

/// The loop of every capture: calls `take`, which returns the number of packets that it got, until
/// `isComplete`. Silence for kSilenceLimit fails with TIMEOUT.
template <typename Take, typename Condition>
void captureUntil(Condition&& isComplete, Take&& take, const Origin& origin,
                  platform::Duration pause = {})
{
    const auto progresses = [&] { return isComplete() || take() > 0; };
    while (!isComplete())
        pollUntil({kSilenceLimit, pause}, "packets from the probe", progresses, origin);
}

/// Fills all of `rows`, each with the first `channels` samples of a packet.
void captureRows(probe& target, streamsource_t source, std::span<std::int16_t> rows, int channels,
                 const Origin& origin);

/// Runs `capture` for the first `count` sources of a probe, each on a thread of its own, from the
/// moment that it has triggered the armed basestation. The threads have ended when it returns or
/// throws; what the first of them threw is thrown again.
void triggerAndCaptureInParallel(probe& target, int count,
                                 const std::function<void(streamsource_t)>& capture);

/// Arms the probe's basestation, which empties the queues, and triggers it.
void startAcquisition(probe& target);

/// Runs `measure` on an initialised probe and initialises it again, also after a failure: a probe
/// left in a test mode would go on to record nothing but the test input.
template <typename Measurement>
void measureFromDefaults(probe& target, Measurement&& measure)
{
    target.Initialize();
    {
        const ScopeFailure leaveTestMode{
            [&] { tolerate<std::exception>([&] { target.Initialize(); }); }};
        measure();
    }
    target.Initialize();
}

/// Calls `configure` for every one of `channels` channels but that of the reference electrodes.
template <typename Step>
void forRecordingChannels(int channels, Step&& configure)
{
    constexpr int kReferenceChannel = 191;
    for (int channel = 0; channel < channels; ++channel)
        if (channel != kReferenceChannel)
            configure(channel);
}

/// These two change the configuration in memory only.
void useExternalReference(probe& target, int channels);
void useGainCode(probe& target, int channels, int code);

} // namespace Karvelonite::selftest
