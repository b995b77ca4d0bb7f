#include "tests/support/listener.h"
#include "tests/system/callin.h"
#include "tests/system/recording.h"

#include <atomic>
#include <thread>

// A card's packet callback may call an empty slot while another thread maps or scans, just before
// that thread takes the system's lock or while it has let go of it to wait for a recording box's
// stream thread. Were the callback's call to fill the slot with a box that waits for it, the other
// thread could go on to put another box into that slot, or to lose the box that waits, and free
// the basestation under the callback's call. So a callback's call fills nothing.

namespace Karvelonite::test {
namespace {

constexpr int kCardSlot = 5;
constexpr int kWaitingBox = 5000;
constexpr int kWaitingSlot = 7;

/// What another thread does while the card's callback calls.
enum class Act
{
    /// Moves the recording box into the slot that the waiting box waits for.
    mapBSIntoTheWaitingSlot,
    /// Loses the recording box, and then the waiting box, which are no longer listed.
    scanBSThatLosesBoth,
};

/// When the callback calls.
enum class When
{
    /// Its call has returned before the act begins.
    beforeTheAct,
    /// While the act waits for the recording box's stream thread; an open of the waiting box, had
    /// it begun, would last until the act empties the waiting slot.
    whileTheActWaitsForTheStream,
    /// Once the act is about to close the recording box, and as it comes.
    byItsOwnTiming,
};

struct Case
{
    Act act;
    When when;
};

void PrintTo(const Case& test, std::ostream* stream)
{
    constexpr const char* kWhen[] = {"BeforeIt", "WhileItWaitsForTheStream", "ByItsOwnTiming"};
    *stream << (test.act == Act::mapBSIntoTheWaitingSlot ? "MapBSIntoTheWaitingSlot"
                                                         : "ScanBSThatLosesBoth")
            << kWhen[static_cast<int>(test.when)];
}

/// What the card's packet callback's openBS() of the waiting slot gave.
constinit std::atomic<KR_ErrorCode> openResult = SUCCESS;
const Call kOpenTheWaitingSlot{"OpenBSOfTheWaitingSlot", [] { openResult = openBS(kWaitingSlot); }};

class ACallbacksCall : public Recording, public WithParamInterface<Case>
{};

TEST_P(ACallbacksCall, OnAnEmptySlotBesideAMappingOrScanFillsNothing)
{
    const auto [act, when] = GetParam();
    const bool held = when == When::whileTheActWaitsForTheStream;
    auto& card = computer.attach<sim::PxiCard>(0, kCardSlot);
    recordOnTheBox();
    // Box 5000 failed to activate at slot 7 and works now, so a call on slot 7 would map it.
    auto& waiting = failToMapABox(kWaitingBox, kWaitingSlot);
    {
        const std::lock_guard lock{waiting.mutex};
        waiting.wiretap = nullptr;
    }
    record(kCardSlot, card.port(1));
    if (act == Act::scanBSThatLosesBoth) {
        // Both still open on a USB 2 port, but no longer listed: a scan takes them for lost.
        box().flags = sim::UsbDevice::kHighSpeed;
        waiting.flags = sim::UsbDevice::kHighSpeed;
    }

    openResult = SUCCESS;
    ArmedCall open{kOpenTheWaitingSlot};
    kr_handle_t packetCallback = nullptr;
    ASSERT_EQ(
        createSlotPacketCallback(kCardSlot, &packetCallback, ArmedCall::inPacketCallback, &open),
        SUCCESS);
    Listener listener;

    // While the act waits for the box's stream thread without the lock, that thread ends only once
    // the callback's call has been let in.
    std::atomic<bool> acted = false, opened = false, freeing = false;
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<std::thread::id> worker;
    log.setLevel(5);
    log.onLine = [&](int, const std::string& line) {
        const std::thread::id here = std::this_thread::get_id();
        if (here == worker && line == "krsystem::UnMapBaseStation: Slot 7 unmapped")
            freeing = true;
        if (when != When::beforeTheAct && here == worker &&
            line == "krsystem::UnMapBaseStation: Slot 2 is taken by openended basestation. This "
                    "will be closed") {
            open.arm();
        } else if (held && open.isArmed() &&
                   line.starts_with("ftdiStream::ReadStream: FTDI Abort")) {
            EXPECT_TRUE(waitFor([&] { return open.wasMade() || opened; }))
                << "the callback's call was not let in";
        } else if (line == "bs_dorvak_multiprobe::OnOpen: dorvak initialization" && here != main) {
            opened = true;
            if (held) {
                EXPECT_TRUE(waitFor([&] { return acted || freeing; }));
            }
        }
    };

    QueueReader reader{kCardSlot};
    if (when == When::beforeTheAct) {
        open.arm();
        EXPECT_TRUE(waitFor([&] {
            reader.advance(clock);
            return open.wasMade();
        })) << "the callback's call answered";
    }
    const KR_ErrorCode result = callOnAnotherThread(
        [&, act = act] {
            worker = std::this_thread::get_id();
            const KR_ErrorCode code = act == Act::mapBSIntoTheWaitingSlot
                                          ? mapBS(kBoxSerialNumber, kWaitingSlot)
                                          : scanBS();
            acted = true;
            return code;
        },
        [&] { reader.advance(clock); });
    EXPECT_TRUE(waitFor([&] {
        reader.advance(clock);
        return open.wasMade();
    })) << "the callback's call answered";
    const std::vector<std::uint32_t> timestamps = reader.finish();
    log.onLine = nullptr;
    log.setLevel(2);

    EXPECT_EQ(result, SUCCESS);
    if (when != When::byItsOwnTiming) {
        EXPECT_FALSE(opened) << "the callback's call opened the waiting box";
        EXPECT_EQ(openResult, NO_SLOT);
    }
    if (act == Act::mapBSIntoTheWaitingSlot) {
        EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, kWaitingSlot),
                    FieldsAre(KR_PLATFORM_USB, kBoxSerialNumber));
        EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234", "mapped 1234"));
    } else {
        EXPECT_THAT(deviceNumbers(), ElementsAre(0));
        EXPECT_FALSE(valueOf<bool>(detectBS, kWaitingSlot));
        EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234", "lost 1234", "lost 5000"));
    }
    EXPECT_FALSE(valueOf<bool>(detectBS, slot));
    EXPECT_EQ(destroyHandle(&packetCallback), SUCCESS);

    EXPECT_GT(timestamps.size(), 40u);
    EXPECT_TRUE(inOrder(timestamps));
}

INSTANTIATE_TEST_SUITE_P(Beside, ACallbacksCall,
                         Values(Case{Act::mapBSIntoTheWaitingSlot, When::beforeTheAct},
                                Case{Act::mapBSIntoTheWaitingSlot,
                                     When::whileTheActWaitsForTheStream},
                                Case{Act::mapBSIntoTheWaitingSlot, When::byItsOwnTiming},
                                Case{Act::scanBSThatLosesBoth, When::beforeTheAct},
                                Case{Act::scanBSThatLosesBoth, When::whileTheActWaitsForTheStream},
                                Case{Act::scanBSThatLosesBoth, When::byItsOwnTiming}),
                         PrintToStringParamName());

} // namespace
} // namespace Karvelonite::test
