#include "system/krsystem.h"
#include "tests/support/rig.h"

#include <atomic>
#include <thread>

// A thread that only reads what the system knows, beside a thread that changes it. The reader
// takes no lock that could order it with the other thread but the system's own, so a read or a
// change made without that lock, or a slot published without release and acquire, is a race that
// the thread sanitizer sees at every run.

namespace Karvelonite::test {
namespace {

constexpr int kComing = 88;
constexpr int kMapped = 89;
constexpr int kOtherSlot = 4;
constexpr int kCardSlot = 5;
constexpr int kAbsent = 900;
constexpr int kRounds = 10;

class AThreadThatOnlyReads : public Rig
{
protected:
    /// Runs `read` over and over on a thread of its own while `change` runs here.
    template <typename Read, typename Change>
    void readWhile(Read read, Change change)
    {
        std::atomic<bool> stop = false;
        std::atomic<int> reads = 0;
        std::thread reader{[&] {
            while (!stop) {
                read();
                ++reads;
            }
        }};
        EXPECT_TRUE(waitFor([&] { return reads > 0; }));
        change();
        stop = true;
        reader.join();
    }

    /// One box comes and goes, the other is mapped and unmapped: every list, mapping and handler
    /// list changes.
    void changeTheDevices()
    {
        auto& coming = computer.attach<sim::UsbBox>(std::to_string(kComing));
        computer.attach<sim::UsbBox>(std::to_string(kMapped));
        ASSERT_EQ(scanBS(), SUCCESS);
        for (int round = 0; round < kRounds; ++round) {
            coming.unplug();
            EXPECT_EQ(scanBS(), SUCCESS);
            coming.plug();
            EXPECT_EQ(scanBS(), SUCCESS);
            EXPECT_EQ(mapBS(kMapped, kOtherSlot), SUCCESS);
            EXPECT_EQ(unmapBS(kOtherSlot), SUCCESS);
            EXPECT_EQ(mapBS(kAbsent + round, kOtherSlot), FAILED);
        }
    }
};

/// A read of what the devices and their mappings are.
struct Read
{
    const char* name;
    void (*read)();
};

void PrintTo(const Read& read, std::ostream* stream)
{
    *stream << read.name;
}

class AThreadThatOnlyAsks : public AThreadThatOnlyReads, public WithParamInterface<Read>
{};

TEST_P(AThreadThatOnlyAsks, SeesWholeListsWhileDevicesComeGoAndAreMapped)
{
    readWhile(GetParam().read, [&] { changeTheDevices(); });
}

INSTANTIATE_TEST_SUITE_P(How, AThreadThatOnlyAsks,
                         Values(Read{"ListsTheDevices",
                                     [] {
                                         std::array<basestationID, 4> devices{};
                                         const int count = getDeviceList(devices.data(), 4);
                                         EXPECT_LE(count, 2);
                                         for (int device = 0; device < count; ++device)
                                             EXPECT_THAT(devices[device].id,
                                                         AnyOf(kComing, kMapped));
                                     }},
                                // Which a move or a loss may free meanwhile.
                                Read{"FindsTheSlotOfABox",
                                     [] {
                                         const basestationID mapped{KR_PLATFORM_USB, kMapped};
                                         int found = -1;
                                         if (tryGetSlotID(&mapped, &found)) {
                                             EXPECT_EQ(found, kOtherSlot);
                                         }
                                     }},
                                // Which the mappings tell.
                                Read{"CallsAnEmptySlot",
                                     [] { EXPECT_FALSE(valueOf<bool>(detectBS, 7)); }}),
                         PrintToStringParamName());

TEST_F(AThreadThatOnlyReads, MakesHandlersWhileEventsAreAnnounced)
{
    constexpr int kHandlers = 64;
    std::vector<kr_handle_t> handlers;
    readWhile(
        [&] {
            if (handlers.size() < kHandlers) {
                EXPECT_EQ(createSystemEventCallback(&handlers.emplace_back(), nullptr, nullptr),
                          SUCCESS);
            }
        },
        [&] { changeTheDevices(); });
    for (kr_handle_t& handler : handlers)
        EXPECT_EQ(destroyHandle(&handler), SUCCESS);
}

TEST_F(AThreadThatOnlyReads, FindsTheCardWholeOnceACallOnItsSlotHasMappedIt)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    // The card tells its slot, and then fails to activate there.
    computer.faults.fail("MmAccessApi_Read", 2);
    ASSERT_THAT(deviceNumbers(), ElementsAre(0));
    ASSERT_FALSE(krsystem::existingInstance()->isSlotMapped(kCardSlot));

    std::atomic<bool> found = false;
    readWhile(
        [&] {
            const basestationID card{KR_PLATFORM_PXI, 0};
            int cardSlot = -1;
            if (tryGetSlotID(&card, &cardSlot)) {
                EXPECT_EQ(cardSlot, kCardSlot);
                found = true;
            }
        },
        [&] {
            EXPECT_TRUE(valueOf<bool>(detectBS, kCardSlot));
            EXPECT_TRUE(waitFor([&] { return found.load(); }));
        });
}

} // namespace
} // namespace Karvelonite::test
