#include "tests/support/listener.h"
#include "tests/system/callin.h"
#include "tests/system/recording.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

// An event handler runs inside the mapBS() that maps, which holds the system's lock, and a call
// that the handler makes may take it again. A packet callback of the box that records waits for
// that lock to list the devices, and holds up the box's stream meanwhile. Whatever the handler then
// does to that box waits for its stream thread, and must let go of every hold of the lock
// meanwhile, so that the callback can answer.

namespace Karvelonite::test {
namespace {

constexpr int kBoxSlot = 2;
constexpr int kOtherBox = 88;
constexpr int kOtherSlot = 4;

void ignore(const kr_packet_t&, const void*) {}

/// What a handler does to the box that records.
struct HandlerCall
{
    const char* name;
    /// `callbacks` holds a packet callback of the box; one that the call makes is added.
    KR_ErrorCode (*call)(std::vector<kr_handle_t>& callbacks);
};

void PrintTo(const HandlerCall& call, std::ostream* stream)
{
    *stream << call.name;
}

class AHandlersCall : public Recording, public WithParamInterface<HandlerCall>
{};

TEST_P(AHandlersCall, OnABoxWhosePacketCallbackListsTheDevicesLetsThatCallbackAnswer)
{
    computer.attach<sim::UsbBox>(std::to_string(kOtherBox));
    recordOnTheBox(kBoxSlot);
    ArmedCall listing{kListTheDevices};
    kr_handle_t lister = nullptr;
    ASSERT_EQ(createSlotPacketCallback(kBoxSlot, &lister, ArmedCall::inPacketCallback, &listing),
              SUCCESS);
    std::vector<kr_handle_t> callbacks(1);
    ASSERT_EQ(createSlotPacketCallback(kBoxSlot, &callbacks.front(), ignore, nullptr), SUCCESS);

    std::optional<KR_ErrorCode> result;
    Listener listener;
    listener.then = [&](krsystemevent_t event) {
        if (event != KR_SYSTEM_EVENT_MAPPED)
            return;
        listing.arm();
        EXPECT_TRUE(listing.awaitCalling()) << "the callback was not called";
        result = GetParam().call(callbacks);
        // Each of these calls waits for the stream thread, and so for the callback to return.
        EXPECT_TRUE(listing.wasMade()) << "the callback's call answered";
    };
    EXPECT_EQ(callOnAnotherThread([] { return mapBS(kOtherBox, kOtherSlot); },
                                  [&] { clock.advance(1ms); }),
              SUCCESS);
    EXPECT_EQ(result, SUCCESS);

    for (kr_handle_t& callback : callbacks) {
        if (callback) {
            EXPECT_EQ(destroyHandle(&callback), SUCCESS);
        }
    }
    EXPECT_EQ(destroyHandle(&lister), SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    That, AHandlersCall,
    Values(HandlerCall{"MakesAPacketCallbackOfAllSources",
                       [](std::vector<kr_handle_t>& callbacks) {
                           return createSlotPacketCallback(kBoxSlot, &callbacks.emplace_back(),
                                                           ignore, nullptr);
                       }},
           HandlerCall{"MakesAPacketCallbackOfAProbe",
                       [](std::vector<kr_handle_t>& callbacks) {
                           return createProbePacketCallback(kBoxSlot, 1, 1, SOURCE_AP,
                                                            &callbacks.emplace_back(), ignore,
                                                            nullptr);
                       }},
           HandlerCall{"DestroysAPacketCallback",
                       [](std::vector<kr_handle_t>& callbacks) {
                           return destroyHandle(&callbacks.front());
                       }},
           HandlerCall{"ReadsTheStreamStatistics",
                       [](std::vector<kr_handle_t>&) {
                           kr_diagstats statistics{};
                           return dbg_diagstats_read(kBoxSlot, &statistics);
                       }},
           HandlerCall{"ReadsASourcesStatistics",
                       [](std::vector<kr_handle_t>&) {
                           kr_sourcestats statistics{};
                           return dbg_sourcestats_read(kBoxSlot, 0, &statistics);
                       }},
           HandlerCall{"ResetsTheStatistics",
                       [](std::vector<kr_handle_t>&) { return dbg_stats_reset(kBoxSlot); }},
           HandlerCall{"UnmapsTheBox",
                       [](std::vector<kr_handle_t>&) { return unmapBS(kBoxSlot); }}),
    PrintToStringParamName());

/// A packet callback that, once armed, destroys one event handler and makes another.
struct Replacing
{
    Listener* destroyed;
    std::optional<Listener>* made;
    std::vector<std::string>* told;
    std::atomic<bool> armed = false, calling = false, done = false;

    static void inPacketCallback(const kr_packet_t&, const void* user)
    {
        auto& self = *static_cast<Replacing*>(const_cast<void*>(user));
        if (!self.armed || self.calling.exchange(true))
            return;
        EXPECT_EQ(destroyHandle(&self.destroyed->handle), SUCCESS);
        self.made->emplace().then = [told = self.told](krsystemevent_t) {
            told->emplace_back("new");
        };
        self.done = true;
    }
};

TEST_F(Recording, AHandlerThatAPacketCallbackMakesWhileAnEventIsAnnouncedIsNotToldIt)
{
    computer.attach<sim::UsbBox>(std::to_string(kOtherBox));
    recordOnTheBox(kBoxSlot);
    std::vector<std::string> told;
    Listener first, second, third;
    std::optional<Listener> replacement;
    Replacing replacing{&second, &replacement, &told};
    kr_handle_t callback = nullptr;
    ASSERT_EQ(
        createSlotPacketCallback(kBoxSlot, &callback, Replacing::inPacketCallback, &replacing),
        SUCCESS);
    // The reset waits for the stream thread, and lets go of the system's lock meanwhile: the
    // packet callback replaces the second handler then, and the new one may take its memory.
    first.then = [&](krsystemevent_t) {
        told.emplace_back("first");
        if (replacing.armed.exchange(true))
            return;
        EXPECT_TRUE(waitFor([&] { return replacing.calling.load(); }))
            << "the callback was not called";
        EXPECT_EQ(dbg_stats_reset(kBoxSlot), SUCCESS);
    };
    second.then = [&](krsystemevent_t) { told.emplace_back("second"); };
    third.then = [&](krsystemevent_t) { told.emplace_back("third"); };

    EXPECT_EQ(callOnAnotherThread([] { return mapBS(kOtherBox, kOtherSlot); },
                                  [&] { clock.advance(1ms); }),
              SUCCESS);
    ASSERT_TRUE(replacing.done);
    EXPECT_THAT(told, ElementsAre("first", "third"));
    EXPECT_EQ(unmapBS(kOtherSlot), SUCCESS);
    EXPECT_THAT(told, ElementsAre("first", "third", "first", "third", "new"));
    EXPECT_THAT(replacement->take(), ElementsAre("unmapped 88"));
    EXPECT_EQ(destroyHandle(&callback), SUCCESS);
}

} // namespace
} // namespace Karvelonite::test
