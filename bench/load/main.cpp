// Full cards in real time, through the library that ships.
//
// Usage: karvelon_load [--check | --brief]
//   --check   fails when a figure misses its target
//   --brief   runs one card for a moment, only to see that everything runs

#include "bench/load/recorder.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <future>
#include <string>

namespace load {
namespace {

using chassis::kPacketsPerSecond;

struct Plan
{
    int cards;
    double realTimeSeconds;
    int sprints;
    /// Of signal, which takes a fraction of that to send.
    double sprintSeconds;
};

constexpr Plan kFullPlan{chassis::kCards, 30, 12, 5};
constexpr Plan kBriefPlan{1, 0.2, 2, 0.1};

constexpr std::int64_t kSprintLead = kPacketsPerSecond / 10;

constexpr double kMostMemoryRatio = 1.1;
/// For each of the stream thread and the reader: a tenth of one core at most for a full card.
constexpr double kLeastLibrarySpeed = 10;
constexpr const char* kLibrarySpeedTarget = "(target 10 at least)";
constexpr double kMostMemoryMegabytes = 1000;

constexpr double kMegabyte = 1e6;
constexpr double kPacketBytes = 592;
constexpr double kCardBytesPerSecond = kSourcesPerCard * kPacketBytes * kPacketsPerSecond;
/// A queue's slot holds its source's largest packet in whole cache lines of 64 bytes.
constexpr double kProbeSlotBytes = 640;
/// A motion sensor's packet of 13 samples of 16 bits takes 48 bytes.
constexpr double kSensorSlotBytes = 64;
/// Beside the probes' queues, each of the four ports has one for a motion sensor.
constexpr double kQueueBytesPerCard =
    kSourcesPerCard * kQueuePackets * kProbeSlotBytes + 4 * 4096 * kSensorSlotBytes;
/// At the default latency: 13 buffers of 64 packets, with a whole kr_packet_t to spare behind each.
constexpr double kRingBytesPerCard = 13 * (64 * kPacketBytes + sizeof(Karvelonite::kr_packet_t));

/// Prints figures, and remembers whether any has missed its target.
class Report
{
public:
    static void figure(const char* title, double value, int decimals, const char* unit = "")
    {
        std::printf("%-44s%12.*f %s\n", title, decimals, value, unit);
        std::fflush(stdout);
    }

    void judge(const char* title, double value, int decimals, const std::string& target, bool isMet)
    {
        figure(title, value, decimals, (target + (isMet ? "" : "  MISSED")).c_str());
        m_missed |= !isMet;
    }

    void judge(const Tally& tally)
    {
        figure("packets read and compared", static_cast<double>(tally.received), 0);
        judge("packets lost", static_cast<double>(tally.lost), 0, "(target 0)", tally.lost == 0);
        judge("packets changed", static_cast<double>(tally.changed), 0, "(target 0)",
              tally.changed == 0);
    }

    bool hasMissed() const { return m_missed; }

private:
    bool m_missed = false;
};

double peakResidentBytes()
{
    std::ifstream status{"/proc/self/status"};
    std::string word;
    while (status >> word && word != "VmHWM:") {
    }
    double kibibytes = 0;
    if (!(status >> kibibytes))
        throw std::runtime_error{"the system does not tell the peak memory"};
    return kibibytes * 1024;
}

std::int64_t packetsIn(double seconds)
{
    return static_cast<std::int64_t>(seconds * kPacketsPerSecond);
}

void add(Tally& all, const Tally& one)
{
    all.received += one.received;
    all.lost += one.lost;
    all.changed += one.changed;
    all.fullestQueue = std::max(all.fullestQueue, one.fullestQueue);
    all.duration = std::max(all.duration, one.duration);
    all.readerTime += one.readerTime;
    all.streamTime += one.streamTime;
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

/// Every card at once, each read by a thread of its own.
Tally recordTogether(std::deque<Recorder>& recorders, double seconds)
{
    for (const Recorder& recorder : recorders)
        recorder.arm();
    std::vector<std::future<Tally>> readers;
    for (Recorder& recorder : recorders)
        readers.push_back(std::async(std::launch::async, [&recorder, seconds] {
            return recorder.record(packetsIn(seconds));
        }));

    Tally all;
    for (auto& reader : readers)
        add(all, reader.get());
    return all;
}

/// How close the cards' own FIFOs came to overflowing.
void reportFifos(const std::deque<Recorder>& recorders)
{
    chassis::Fifo worst{};
    for (const Recorder& recorder : recorders) {
        const chassis::Fifo fifo = chassis::fifoOf(recorder.slot());
        worst = {fifo.capacityBytes, std::max(worst.mostBytesHeld, fifo.mostBytesHeld),
                 worst.packetsLost + fifo.packetsLost};
    }
    const auto milliseconds = [](std::uint64_t bytes) {
        return static_cast<double>(bytes) / kCardBytesPerSecond * 1e3;
    };
    Report::figure("packets that overflowed a card's FIFO", static_cast<double>(worst.packetsLost),
                   0);
    Report::figure("longest backlog in a card's FIFO", milliseconds(worst.mostBytesHeld), 1, "ms");
    Report::figure("what the simulated FIFO holds", milliseconds(worst.capacityBytes), 1, "ms");
}

/// `idleBytes` is what the process held with the simulated hardware built and nothing open.
void judgeMemory(Report& report, const std::deque<Recorder>& recorders, double idleBytes)
{
    // The simulator keeps the same samples as the recorder, packed into 12 bits.
    const auto referenceBytes = static_cast<double>(recorders.front().referenceBytes());
    const auto uncomparedBytes = static_cast<double>(recorders.front().uncomparedBytes());
    const auto cards = static_cast<double>(recorders.size());
    const double library = cards * (kQueueBytesPerCard + kRingBytesPerCard);
    const double others = idleBytes + cards * (referenceBytes * (1 + 12.0 / 16) + uncomparedBytes);
    const double peak = peakResidentBytes();

    Report::figure("queues and rings", library / kMegabyte, 0, "MB");
    Report::figure("simulator, reference samples and checker", others / kMegabyte, 0, "MB");
    Report::figure("peak memory", peak / kMegabyte, 0, "MB");
    const double ratio = peak / (library + others);
    report.judge("peak memory over those two", ratio, 3, "(target 1.1 at most)",
                 ratio <= kMostMemoryRatio);
    report.judge("peak memory, in all", peak / kMegabyte, 0, "MB (target 1000 at most)",
                 peak / kMegabyte <= kMostMemoryMegabytes);
}

void runInRealTime(Report& report, std::deque<Recorder>& recorders, double seconds)
{
    std::printf("\n%zu x 6144 channels for %g s, in real time\n", recorders.size(), seconds);
    const Tally tally = recordTogether(recorders, seconds);
    report.judge(tally);
    Report::figure("trigger to last packet", tally.duration.count(), 3, "s");
    Report::figure("fullest queue", 100.0 * tally.fullestQueue / kQueuePackets, 1, "%");
    reportFifos(recorders);
}

/// The card runs ahead of its reader by 100 ms of signal at most, as if the reader came every
/// 100 ms: far enough for its packets to have left the cache, and short of a full queue, so that
/// nothing need be lost.
Tally sprint(Recorder& recorder, double seconds)
{
    recorder.arm();
    chassis::allow(recorder.slot(), 0);
    chassis::leaveRealTime(recorder.slot());
    return recorder.record(packetsIn(seconds), [&](std::int64_t packetsRead) {
        chassis::allow(recorder.slot(), packetsRead + kSprintLead);
    });
}

/// Each thread's own processor time tells what the library costs it, whatever the other threads
/// of the benchmark do; where the system puts them varies, so the median of several runs counts.
void measureOneCard(Report& report, Recorder& recorder, int sprints, double seconds)
{
    std::printf("\n1 x 6144 channels, %d x %g s of signal as fast as it can be read\n", sprints,
                seconds);
    Tally all;
    std::vector<double> speeds;
    std::vector<double> streamShares;
    std::vector<double> readerShares;
    for (int i = 0; i < sprints; ++i) {
        const Tally one = sprint(recorder, seconds);
        add(all, one);
        speeds.push_back(seconds / one.duration.count());
        streamShares.push_back(one.streamTime.count() / seconds);
        readerShares.push_back(one.readerTime.count() / seconds);
    }
    report.judge(all);
    const auto [lowest, highest] = std::ranges::minmax(speeds);
    Report::figure("wall clock: multiple of real time, lowest", lowest, 1);
    Report::figure("wall clock: median", median(speeds), 1);
    Report::figure("wall clock: highest", highest, 1);

    const double streamShare = median(streamShares);
    const double readerShare = median(readerShares);
    Report::figure("stream thread, per second of a full card", 1e3 * streamShare, 1, "ms");
    Report::figure("reader, per second of a full card", 1e3 * readerShare, 1, "ms");
    report.judge("stream thread, as a multiple of real time", 1 / streamShare, 1,
                 kLibrarySpeedTarget, 1 / streamShare >= kLeastLibrarySpeed);
    report.judge("reader, as a multiple of real time", 1 / readerShare, 1, kLibrarySpeedTarget,
                 1 / readerShare >= kLeastLibrarySpeed);
    Report::figure("the library alone, as a multiple of real time",
                   1 / std::max(streamShare, readerShare), 1);
}

Report run(const Plan& plan)
{
    // The first call has the stand-in build its hardware.
    Karvelonite::scanBS();
    const double idleBytes = peakResidentBytes();

    std::deque<Recorder> recorders;
    for (int card = 0; card < plan.cards; ++card)
        recorders.emplace_back(chassis::kFirstSlot + card);

    Report report;
    runInRealTime(report, recorders, plan.realTimeSeconds);
    judgeMemory(report, recorders, idleBytes);
    while (recorders.size() > 1)
        recorders.pop_back();
    measureOneCard(report, recorders.front(), plan.sprints, plan.sprintSeconds);
    return report;
}

} // namespace
} // namespace load

int main(int argc, char** argv)
{
    const std::string option = argc > 1 ? argv[1] : "";
    try {
        if (argc > 2 || (argc == 2 && option != "--check" && option != "--brief"))
            throw std::runtime_error{"the options are --check and --brief"};
        const auto report = load::run(option == "--brief" ? load::kBriefPlan : load::kFullPlan);
        return option == "--check" && report.hasMissed();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "karvelon_load: %s\n", failure.what());
        return 2;
    }
}
