#include "tests/system/callin.h"
#include "tests/system/recording.h"

#include <atomic>
#include <thread>

// A callback on a stream thread that calls what it may, while another thread unmaps, maps over or
// loses the basestation of that stream: the other thread waits for the stream thread to end, and
// the callback's call must not wait for the other thread meanwhile.

namespace Karvelonite::test {
namespace {

constexpr int kCardSlot = 5;
constexpr int kOtherBox = 88;
constexpr int kOtherSlot = 4;
/// What another thread does to the basestation that records.
enum class Act
{
    unmapIt,
    mapAnotherBoxOverIt,
    moveIt,
    loseItInAScan,
};

/// The basestation that records, and what is done to it.
struct Subject
{
    Platform platform;
    Act act;
};

/// Where the callback runs on the box's stream thread.
enum class Callback
{
    packet,
    log,
};

void PrintTo(const Subject& subject, std::ostream* stream)
{
    constexpr const char* kActs[] = {"UnmapBS", "MapBSOfAnotherBox", "MapBSElsewhere",
                                     "ScanBSThatLosesIt"};
    *stream << (subject.platform == Platform::usb ? "ABox" : "ACard")
            << kActs[static_cast<int>(subject.act)];
}

void PrintTo(Callback callback, std::ostream* stream)
{
    *stream << (callback == Callback::packet ? "InAPacketCallback" : "InALogCallback");
}

const Call kMakeAHandler{"CreateAndDestroyAHandler", [] {
                             kr_handle_t handler = nullptr;
                             EXPECT_EQ(createSystemEventCallback(&handler, nullptr, nullptr),
                                       SUCCESS);
                             EXPECT_EQ(destroyHandle(&handler), SUCCESS);
                         }};

using CallIn = std::tuple<Subject, Call, Callback>;

std::string nameOf(const TestParamInfo<CallIn>& info)
{
    std::ostringstream name;
    PrintTo(std::get<Subject>(info.param), &name);
    PrintTo(std::get<Call>(info.param), &name);
    PrintTo(std::get<Callback>(info.param), &name);
    return name.str();
}

const Call kCallAnEmptySlot{"DetectBSOfAnEmptySlot",
                            [] { EXPECT_FALSE(valueOf<bool>(detectBS, 7)); }};

// The other box is mapped, if at all, once the stream thread has stopped.
const Call kFindASlot{"TryGetSlotIDOfABoxNotMapped", [] {
                          const basestationID other{KR_PLATFORM_USB, kOtherBox};
                          int found = -1;
                          EXPECT_FALSE(tryGetSlotID(&other, &found));
                      }};

class ACallIn : public Recording, public WithParamInterface<CallIn>
{
protected:
    /// The call that closes the basestation in `recording`.
    static KR_ErrorCode act(Act what, int recording)
    {
        switch (what) {
        case Act::unmapIt: return unmapBS(recording);
        case Act::mapAnotherBoxOverIt: return mapBS(kOtherBox, recording);
        case Act::moveIt: return mapBS(kBoxSerialNumber, kOtherSlot);
        case Act::loseItInAScan: return scanBS();
        }
        return FAILED;
    }
};

TEST_P(ACallIn, FromTheStreamThreadOfABasestationBeingClosedAnswers)
{
    const auto [subject, call, callback] = GetParam();
    const auto [platform, what] = subject;
    // The other basestation records in its own slot throughout, read on a thread of its own.
    const int recording = platform == Platform::usb ? slot : kCardSlot;
    const int bystander = platform == Platform::usb ? kCardSlot : slot;
    auto& card = computer.attach<sim::PxiCard>(0, kCardSlot);
    if (what == Act::mapAnotherBoxOverIt)
        computer.attach<sim::UsbBox>(std::to_string(kOtherBox));
    recordOnTheBox();
    record(kCardSlot, card.port(1));
    if (what == Act::loseItInAScan) {
        // Still open and streaming, but no longer listed: scans take it for lost.
        box().flags = sim::UsbDevice::kHighSpeed;
    }

    // The call is made once the worker holds the system's lock and is about to close the
    // basestation.
    ArmedCall armedCall{call};
    kr_handle_t packetCallback = nullptr;
    if (callback == Callback::packet) {
        ASSERT_EQ(createSlotPacketCallback(recording, &packetCallback, ArmedCall::inPacketCallback,
                                           &armedCall),
                  SUCCESS);
    }

    const std::thread::id main = std::this_thread::get_id();
    std::atomic<std::thread::id> worker;
    const std::string closes = "krsystem::UnMapBaseStation: Slot " + std::to_string(recording) +
                               " is taken by openended basestation. This will be closed";
    log.onLine = [&](int, const std::string& line) {
        const std::thread::id here = std::this_thread::get_id();
        if (line == closes) {
            // The stream thread logs the failure of its next transfer, which may come at once:
            // the call is armed first.
            armedCall.arm();
            if (callback == Callback::log)
                computer.faults.fail(platform == Platform::usb ? "FT_GetOverlappedResult"
                                                               : "transfer");
            EXPECT_TRUE(armedCall.awaitCalling()) << "the callback was not called";
        } else if (callback == Callback::log && here != main && here != worker) {
            armedCall();
        }
    };

    // The bystander has recorded while the other basestation was set up, the box for seconds
    // while the card's probe was opened and armed.
    QueueReader reader{bystander};
    const KR_ErrorCode result = callOnAnotherThread(
        [&, what = what] {
            worker = std::this_thread::get_id();
            return act(what, recording);
        },
        // Packets come as time passes.
        [&] { reader.advance(clock); });
    clock.advance(5ms);
    const std::vector<std::uint32_t> timestamps = reader.finish();
    log.onLine = nullptr;

    EXPECT_TRUE(armedCall.wasMade()) << "the callback's call answered";
    EXPECT_EQ(result, SUCCESS);
    EXPECT_EQ(valueOf<bool>(detectBS, recording), what == Act::mapAnotherBoxOverIt);
    if (what == Act::moveIt) {
        EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, kOtherSlot),
                    FieldsAre(KR_PLATFORM_USB, kBoxSerialNumber));
    }
    if (what == Act::loseItInAScan) {
        EXPECT_THAT(deviceNumbers(), ElementsAre(0));
    }
    if (packetCallback) {
        EXPECT_EQ(destroyHandle(&packetCallback), SUCCESS);
    }

    EXPECT_GT(timestamps.size(), 40u);
    EXPECT_TRUE(inOrder(timestamps));
}

INSTANTIATE_TEST_SUITE_P(
    While, ACallIn,
    Combine(Values(Subject{Platform::usb, Act::unmapIt},
                   Subject{Platform::usb, Act::mapAnotherBoxOverIt},
                   Subject{Platform::usb, Act::moveIt}, Subject{Platform::usb, Act::loseItInAScan},
                   Subject{Platform::pxi, Act::unmapIt},
                   Subject{Platform::pxi, Act::mapAnotherBoxOverIt}),
            Values(kListTheDevices, kMakeAHandler, kCallAnEmptySlot, kFindASlot),
            Values(Callback::packet, Callback::log)),
    nameOf);

} // namespace
} // namespace Karvelonite::test
