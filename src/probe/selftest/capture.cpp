/*
 * Fills buffers with a probe's packets and starts the stream by software trigger. A capture on one
 * thread calls startAcquisition and then reads; triggerAndCaptureInParallel starts its threads
 * first and holds them at a shared future until the trigger is out, which needs a basestation that
 * is already armed.
 */
#include "probe/selftest/capture.h"

#include "device/basestation.h"

#include <algorithm>
#include <future>

namespace Karvelonite::selftest {
namespace {

void trigger(probe& target)
{
    target.GetBasestation().SignalSWTrigger(SW_TRIGGER_1);
}

} // namespace

void captureRows(probe& target, streamsource_t source, std::span<std::int16_t> rows, int channels,
                 const Origin& origin)
{
    const auto take = [&] {
        // `rows` must hold whole rows: it shrinks by `channels` samples per packet, so a leftover
        // part of a row would never become empty.
        const int wanted = std::min(static_cast<int>(rows.size() / channels), kLargestRead);
        const int taken = target.ReadPackets(source, nullptr, rows.data(), channels, wanted);
        rows = rows.subspan(static_cast<std::size_t>(taken) * channels);
        return taken;
    };
    captureUntil([&] { return rows.empty(); }, take, origin);
}

void triggerAndCaptureInParallel(probe& target, int count,
                                 const std::function<void(streamsource_t)>& capture)
{
    std::promise<bool> triggered;
    const auto run = [&capture, go = triggered.get_future().share()](int source) {
        if (go.get())
            capture(static_cast<streamsource_t>(source));
    };

    // The future of an asynchronous call joins its thread when it is destroyed.
    std::vector<std::future<void>> threads(count);
    {
        // If a thread cannot be started or the trigger fails, the threads already waiting get
        // false and end without capturing. Otherwise the destructors of their futures would wait
        // for them forever.
        const ScopeFailure dismiss{[&] { triggered.set_value(false); }};
        for (int source = 0; source < count; ++source)
            threads[source] = std::async(std::launch::async, run, source);
        trigger(target);
    }
    triggered.set_value(true);
    for (std::future<void>& thread : threads)
        thread.get();
}

void startAcquisition(probe& target)
{
    target.GetBasestation().RestartStream();
    trigger(target);
}

void useExternalReference(probe& target, int channels)
{
    forRecordingChannels(channels,
                         [&](int channel) { target.SetReference(channel, {REF_EXT, 0}, BANK_A); });
}

void useGainCode(probe& target, int channels, int code)
{
    forRecordingChannels(channels, [&](int channel) { target.SetGain(channel, code, code); });
}

} // namespace Karvelonite::selftest
