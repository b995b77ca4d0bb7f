// Records two seconds from a second-generation probe on port 1 of the first basestation, and prints
// what came. Exits with 1 after an error or a gap in the data. It takes no arguments: given any, it
// prints its usage and exits with 2.

#include <KarvelonAPI.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Karvelonite;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 1;
constexpr int kDock = 1;
constexpr int kChannels = 384;
constexpr std::size_t kPackets = 2 * 30'000; // a packet holds one sample of every channel

void check(KR_ErrorCode result)
{
    if (result == SUCCESS)
        return;
    char reason[256];
    getLastErrorMessage(reason, sizeof reason);
    throw std::runtime_error{std::string{getErrorMessage(result)} + ": " + reason};
}

/// A PXIe card has a slot from the start; a USB box has to be given one.
int findBasestation()
{
    basestationID device{};
    if (getDeviceList(&device, 1) == 0)
        throw std::runtime_error{"no basestation found"};
    int slot = 0;
    if (!tryGetSlotID(&device, &slot))
        check(mapBS(device.id, slot));
    return slot;
}

void configure(int slot)
{
    check(openBS(slot));
    check(openProbe(slot, kPort, kDock));
    check(init(slot, kPort, kDock));
    for (int channel = 0; channel < kChannels; ++channel) {
        check(selectElectrode(slot, kPort, kDock, channel, /*shank*/ 0, /*bank*/ 1));
        check(setReference(slot, kPort, kDock, channel, /*shank*/ 0, REF_EXT, /*internalBank*/ 0));
    }
    check(writeProbeConfiguration(slot, kPort, kDock, /*readCheck*/ true));

    HardwareID probe{};
    check(getProbeHardwareID(slot, kPort, kDock, &probe));
    std::cout << "Probe " << probe.serialNumber << " in slot " << slot << ", port " << kPort
              << ", dock " << kDock << std::endl;
}

struct Recording
{
    std::vector<PacketInfo> info = std::vector<PacketInfo>(kPackets);
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(kPackets * kChannels);
};

Recording record(int slot)
{
    Recording recording;
    check(arm(slot));
    check(setSWTrigger(slot));

    // The probe's queue holds half a second, and reading it never waits.
    int emptyReads = 0;
    for (std::size_t done = 0; done < kPackets;) {
        int count = 0;
        check(readPackets(slot, kPort, kDock, SOURCE_AP, &recording.info[done],
                          &recording.samples[done * kChannels], kChannels,
                          static_cast<int>(kPackets - done), &count));
        done += count;
        emptyReads = count == 0 ? emptyReads + 1 : 0;
        if (emptyReads == 500)
            throw std::runtime_error{"the probe sends no data"};
        std::this_thread::sleep_for(10ms);
    }
    return recording;
}

/// A lost packet doubles the step from one timestamp to the next; jitter moves it far less.
std::ptrdiff_t countGaps(const std::vector<PacketInfo>& info)
{
    std::vector<std::uint32_t> steps;
    for (std::size_t i = 1; i < info.size(); ++i)
        steps.push_back(info[i].timestamp - info[i - 1].timestamp);
    std::sort(steps.begin(), steps.end());
    const double usual = steps[steps.size() / 2];
    return std::count_if(steps.begin(), steps.end(),
                         [&](double step) { return step > 1.5 * usual; });
}

double rootMeanSquare(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (const double sample : samples)
        sum += sample * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        std::cerr << "usage: " << argv[0] << "\n"
                  << "Records two seconds from the first basestation; takes no arguments.\n";
        return 2;
    }
    int slot = -1;
    try {
        slot = findBasestation();
        configure(slot);
        const Recording recording = record(slot);
        check(closeBS(slot));
        // An unmapped PXIe card stays out until the library is unloaded: a program that records
        // again in the same process closes the basestation here, and unmaps it only at its end.
        check(unmapBS(slot));

        const auto gaps = countGaps(recording.info);
        std::cout << "Packets:      " << kPackets << " of " << kChannels << " channels\n"
                  << "Gaps:         " << gaps << '\n'
                  << "Signal level: " << rootMeanSquare(recording.samples) << " counts RMS\n";
        return gaps == 0 ? 0 : 1;
    } catch (const std::exception& failure) {
        std::cerr << "record: " << failure.what() << '\n';
        if (slot >= 0)
            unmapBS(slot);
        return 1;
    }
}
