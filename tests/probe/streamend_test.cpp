#include "tests/probe/everyqueuerig.h"

#include <functional>

namespace Karvelonite::test {
namespace {

/// What one read export gave: its code, and how many records it took.
struct ReadResult
{
    KR_ErrorCode code;
    int count;
};

/// What an earlier read left in a count, which a failed read must not leave there.
constexpr int kStaleCount = 7;
/// As many as every read of the table has room for.
constexpr int kMostRecords = 20;

struct QueueRead
{
    const char* name;
    /// Asks for up to `max` records, if the export takes a number.
    ReadResult (*read)(int slot, int max);
    bool onTheBoxOnly = false;
    bool takesAMax = true;
};

/// Second-generation probes in both docks of port 1, a first-generation probe on port 2, and on
/// the box a motion sensor on port 1.
constexpr std::array<QueueRead, 5> kQueueReads{{
    {"readPackets",
     [](int slot, int max) {
         int count = kStaleCount;
         const auto code = readPackets(slot, 1, 1, SOURCE_AP, nullptr, nullptr, 0, max, &count);
         return ReadResult{code, count};
     }},
    {"readPacket",
     [](int slot, int) {
         int samples = 384;
         std::vector<std::int16_t> row(384);
         const auto code = readPacket(slot, 1, 2, SOURCE_AP, nullptr, row.data(), 384, &samples);
         return ReadResult{code, samples > 0 ? 1 : 0};
     },
     /*onTheBoxOnly*/ false, /*takesAMax*/ false},
    {"readElectrodeData",
     [](int slot, int max) {
         int count = kStaleCount;
         std::vector<electrodePacket> records(kMostRecords);
         const auto code = readElectrodeData(slot, 2, 1, records.data(), &count, max);
         return ReadResult{code, count};
     }},
    {"IMU_readPackets",
     [](int slot, int max) {
         int count = kStaleCount;
         std::array<IMUPacket, kMostRecords> records{};
         const auto code = IMU_readPackets(slot, 1, max, records.data(), &count);
         return ReadResult{code, count};
     },
     /*onTheBoxOnly*/ true},
    {"ADC_readPackets",
     [](int slot, int max) {
         int count = kStaleCount;
         const auto code = ADC_readPackets(slot, nullptr, nullptr, 0, max, &count);
         return ReadResult{code, count};
     },
     /*onTheBoxOnly*/ true},
}};

class StreamEnd : public EveryQueueRig
{
protected:
    std::vector<QueueRead> readsHere() const
    {
        std::vector<QueueRead> here;
        std::ranges::copy_if(kQueueReads, std::back_inserter(here),
                             [&](const QueueRead& read) { return isBox() || !read.onTheBoxOnly; });
        return here;
    }

    /// As a driver error would: a failed read of the pipe, or every transfer failing.
    void killStream()
    {
        if (isBox())
            computer.faults.fail("FT_GetOverlappedResult");
        else
            computer.faults.keepFailing("transfer");
        clock.advance(5ms);
        computer.faults.clear();
    }

    std::string deathText() const
    {
        return std::string{"The stream of slot 2 has stopped: "} +
               (isBox() ? "USB readpipe failed with message FT_IO_ERROR"
                        : "FpgaManager transfer failed with status 4");
    }

    /// Reads until the read gives no more records, and returns the records taken.
    static int drain(const QueueRead& queue, int slot, KR_ErrorCode& last)
    {
        int total = 0;
        for (ReadResult result{SUCCESS, 1}; result.code == SUCCESS && result.count > 0;) {
            result = queue.read(slot, kMostRecords);
            last = result.code;
            total += result.code == SUCCESS ? result.count : 0;
        }
        return total;
    }

    static std::string lastErrorMessage()
    {
        char text[256] = {};
        getLastErrorMessage(text, sizeof text);
        return text;
    }
};

INSTANTIATE_TEST_SUITE_P(On, StreamEnd, ValuesIn(kPlatforms), PrintToStringParamName());

TEST_P(StreamEnd, ADeadStreamGivesWhatIsQueuedThenAnErrorUntilTheNextArm)
{
    record(30ms);
    killStream();

    for (const QueueRead& queue : readsHere()) {
        SCOPED_TRACE(queue.name);
        KR_ErrorCode last = SUCCESS;
        EXPECT_GT(drain(queue, slot, last), 0);
        EXPECT_EQ(last, IO_ERROR);
        EXPECT_EQ(lastErrorMessage(), deathText());
        const ReadResult again = queue.read(slot, kMostRecords);
        EXPECT_EQ(again.code, IO_ERROR) << "a dead stream stays dead";
        EXPECT_EQ(again.count, 0) << "a failed read takes nothing";
        if (queue.takesAMax) {
            const ReadResult none = queue.read(slot, 0);
            EXPECT_EQ(none.code, SUCCESS) << "asking for nothing never fails";
            EXPECT_EQ(none.count, 0);
        }
    }

    record(30ms);
    for (const QueueRead& queue : readsHere()) {
        SCOPED_TRACE(queue.name);
        KR_ErrorCode last = FAILED;
        EXPECT_GT(drain(queue, slot, last), 0);
        EXPECT_EQ(last, SUCCESS);
    }
}

TEST_P(StreamEnd, AStopOfTheLibrarysOwnIsNoFailure)
{
    // The card's driver then reports each transfer that a stop cancels as failed.
    computer.faults.callBackCancelledTransfers();
    const std::vector<std::pair<const char*, std::function<KR_ErrorCode()>>> stops{
        {"arm", [] { return arm(slot); }},
        {"closeProbe", [] { return closeProbe(slot, 2, 1); }},
        {"openProbe", [] { return openProbe(slot, 2, 1); }},
        {"closeBS", [] { return closeBS(slot); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        record(10ms);
        ASSERT_EQ(stop(), SUCCESS);
        clock.advance(10ms);
        KR_ErrorCode last = FAILED;
        drain(kQueueReads[0], slot, last);
        EXPECT_EQ(last, SUCCESS);
    }
    EXPECT_THAT(log.errors(), IsEmpty());
    if (!isBox()) {
        EXPECT_GT(computer.faults.cancelledTransfersCalledBack(), 0U);
    }
}

} // namespace
} // namespace Karvelonite::test
