#pragma once

#include "sim/headstage/twodock.h"
#include "tests/support/rig.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Karvelonite::test {

/// Every packet once: timestamps that rise by one step.
inline AssertionResult inOrder(const std::vector<std::uint32_t>& timestamps)
{
    if (timestamps.size() < 2)
        return AssertionFailure() << "only " << timestamps.size() << " packets";
    const std::uint32_t step = timestamps[1] - timestamps[0];
    for (std::size_t packet = 1; packet < timestamps.size(); ++packet)
        if (step == 0 || timestamps[packet] - timestamps[packet - 1] != step)
            return AssertionFailure() << "packet " << packet << " has the timestamp "
                                      << timestamps[packet] << " after " << timestamps[packet - 1];
    return AssertionSuccess();
}

/// A box that reports every register request as failed, until its wiretap is taken away.
inline sim::UsbBox& attachFailingBox(sim::Computer& computer, int serialNumber)
{
    constexpr std::size_t kReplyFlags = 11;
    constexpr std::uint8_t kErrorFlag = 0x02;
    auto& box = computer.attach<sim::UsbBox>(std::to_string(serialNumber));
    box.wiretap = [=](sim::ConstBytes, sim::Bytes reply) { reply[kReplyFlags] |= kErrorFlag; };
    return box;
}

/// A second-generation probe that records behind a basestation, and reads of its queue.
class Recording : public Rig
{
protected:
    /// A second-generation probe on port 1 of the basestation in `slot`, streaming.
    void record(int recordingSlot, sim::Port& port)
    {
        sim::TwoDockHeadstage::plugInto(port, sim::Gen2Probe::Type::kr2mFourShanks);
        ASSERT_EQ(openProbe(recordingSlot, 1, 1), SUCCESS);
        ASSERT_EQ(init(recordingSlot, 1, 1), SUCCESS);
        ASSERT_EQ(arm(recordingSlot), SUCCESS);
        ASSERT_EQ(setSWTrigger(recordingSlot), SUCCESS);
        clock.advance(20ms);
    }

    /// A box that reports every register request as failed is found, and mapBS() cannot activate
    /// it at `mapSlot`, for which it then waits.
    sim::UsbBox& failToMapABox(int serialNumber, int mapSlot)
    {
        auto& failing = attachFailingBox(computer, serialNumber);
        EXPECT_EQ(scanBS(), SUCCESS);
        EXPECT_EQ(mapBS(serialNumber, mapSlot), IO_ERROR);
        return failing;
    }

    /// The box, mapped to `boxSlot`, records.
    void recordOnTheBox(int boxSlot = slot)
    {
        attachBox();
        ASSERT_EQ(mapBS(kBoxSerialNumber, boxSlot), SUCCESS);
        record(boxSlot, port(1));
    }

    static constexpr int kMostPackets = 64;

    /// Takes what the queue of probe 1 holds, once; appends the packets' timestamps.
    static KR_ErrorCode take(int readSlot, std::vector<std::uint32_t>& timestamps)
    {
        std::array<PacketInfo, kMostPackets> info{};
        int count = 0;
        const KR_ErrorCode code =
            readPackets(readSlot, 1, 1, SOURCE_AP, info.data(), nullptr, 0, kMostPackets, &count);
        for (int packet = 0; packet < count; ++packet)
            timestamps.push_back(info[packet].timestamp);
        return code;
    }

    /// Takes packets until the queue is empty; returns the last read's code.
    static KR_ErrorCode drain(int readSlot, std::vector<std::uint32_t>& timestamps)
    {
        for (;;) {
            const std::size_t before = timestamps.size();
            const KR_ErrorCode code = take(readSlot, timestamps);
            if (code != SUCCESS || timestamps.size() == before)
                return code;
        }
    }

    /// Reads the queue of probe 1 in `readSlot` on a thread of its own until finish(), after
    /// emptying it: it may be full of what came while the rest was set up. A queue that fills up
    /// drops the packets after the last one read, so time passes only as the reader keeps up.
    class QueueReader
    {
    public:
        explicit QueueReader(int readSlot) : m_slot(readSlot)
        {
            EXPECT_EQ(drain(m_slot, m_timestamps), SUCCESS);
            m_thread = std::thread{[this] {
                while (!m_stop) {
                    const std::size_t before = m_timestamps.size();
                    EXPECT_EQ(take(m_slot, m_timestamps), SUCCESS);
                    if (m_timestamps.size() - before < kMostPackets)
                        m_caughtUp = true;
                }
            }};
        }
        QueueReader(const QueueReader&) = delete;
        QueueReader& operator=(const QueueReader&) = delete;
        ~QueueReader() { stop(); }

        /// Lets `step` pass if the reader has emptied the queue since the last step.
        void advance(VirtualClock& clock, sim::Time step = 1ms)
        {
            if (m_caughtUp.exchange(false))
                clock.advance(step);
        }

        /// Stops the thread, takes what is left, and gives every timestamp read.
        std::vector<std::uint32_t> finish()
        {
            stop();
            EXPECT_EQ(drain(m_slot, m_timestamps), SUCCESS);
            return m_timestamps;
        }

    private:
        void stop()
        {
            m_stop = true;
            if (m_thread.joinable())
                m_thread.join();
        }

        int m_slot;
        std::vector<std::uint32_t> m_timestamps;
        std::atomic<bool> m_stop = false, m_caughtUp = true;
        std::thread m_thread;
    };
};

} // namespace Karvelonite::test
