/*
 * Puts a box that records beside a second box, a card, an event handler or a log callback that
 * gets in its way, and checks what each call may change. Most tests arrange a failure that the
 * library keeps, make calls that may try it again, then remove the cause by a null wiretap or
 * faults.clear() and call once more. A call to an empty slot tries a kept failure again only if it
 * could fill that slot, and it leaves reporting a lost box to a scan. Listener collects the events
 * in order, and its take() empties the list, so each check sees just what came since the last.
 */
#include "tests/support/listener.h"
#include "tests/system/recording.h"

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

// A basestation that records, beside devices that fail, come late or go: whatever a call on
// another slot, a scan or an event handler sets off, it keeps its slot and every packet.

namespace Karvelonite::test {
namespace {

constexpr int kCardSlot = 5;
constexpr int kOtherBox = 77;
constexpr int kOtherSlot = 3;
/// The box that Recording maps.
constexpr int kRecordingBox = 1234;

/// The second box is mapped to slot 3 before it is plugged in, and fails to activate there.
sim::UsbBox& mapAFailingBox(sim::Computer& computer)
{
    // Fails because the box is not there yet, but the mapping stays, and it is what makes the scan
    // below try the box at slot 3.
    EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), FAILED);
    auto& other = attachFailingBox(computer, kOtherBox);
    EXPECT_EQ(scanBS(), IO_ERROR);
    return other;
}

// Binds the helpers to this suite's box and slot. The members hide the functions of the same name,
// so the calls inside must be qualified with test:: and Recording::.
class Bystander : public Recording
{
protected:
    /// A second box, which fails.
    sim::UsbBox& attachFailingBox() { return test::attachFailingBox(computer, kOtherBox); }

    /// The second box is found, and mapBS() cannot activate it at slot 3.
    sim::UsbBox& failToMapABox() { return Recording::failToMapABox(kOtherBox, kOtherSlot); }
};

/// Something failed that a call on slot 3 could fill, while the box records in slot 2.
struct KeptFailure
{
    const char* name;
    // A plain function pointer, so the lambdas in the rows cannot capture and get the computer as
    // their argument.
    void (*arrange)(sim::Computer& computer);
};

void PrintTo(const KeptFailure& failure, std::ostream* stream)
{
    *stream << failure.name;
}

class AFailureThatAnotherSlotCouldFill : public Bystander, public WithParamInterface<KeptFailure>
{};

// The box is pulled out but no scan has noticed. Retries set off by calls on slot 3 must not drop
// it from slot 2, since the packets it sent before are still to be read.
TEST_P(AFailureThatAnotherSlotCouldFill, LeavesALostBoxItsPacketsUntilTheNextScan)
{
    recordOnTheBox();
    GetParam().arrange(computer);
    Listener listener;
    box().unplug();
    clock.advance(5ms);

    // Taken after the box is gone, so that a higher count later can come only from the calls on
    // slot 3.
    const std::uint64_t calls = computer.faults.calls();
    EXPECT_FALSE(valueOf<bool>(detectBS, kOtherSlot));
    double celsius = 0;
    EXPECT_EQ(bs_getTemperature(kOtherSlot, &celsius), NO_SLOT);
    EXPECT_GT(computer.faults.calls(), calls) << "the failure was tried again";

    EXPECT_TRUE(valueOf<bool>(detectBS, slot));
    std::vector<std::uint32_t> timestamps;
    // The packets already received come first; IO_ERROR then marks the end of the stream.
    EXPECT_EQ(drain(slot, timestamps), IO_ERROR);
    EXPECT_GT(timestamps.size(), 40u);
    EXPECT_TRUE(inOrder(timestamps));
    EXPECT_THAT(listener.take(), IsEmpty());

    computer.faults.clear();
    // The result is left unchecked because the rows may differ: one of them still has a second box
    // that fails.
    scanBS();
    EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234", "lost 1234"));
    EXPECT_EQ(take(slot, timestamps), NO_SLOT);
}

INSTANTIATE_TEST_SUITE_P(Kept, AFailureThatAnotherSlotCouldFill,
                         Values(KeptFailure{"ABoxWhoseActivationFailed",
                                            [](sim::Computer& computer) {
                                                mapAFailingBox(computer);
                                            }},
                                KeptFailure{"AListOfBoxesThatFailed",
                                            [](sim::Computer& computer) {
                                                sim::Faults& faults = computer.faults;
                                                faults.keepFailing("FT_CreateDeviceInfoList");
                                                EXPECT_EQ(scanBS(), IO_ERROR);
                                                // Fails, but now a mapping names slot 3, so a call
                                                // on that slot has a reason to list the boxes again.
                                                EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), FAILED);
                                                // The next list works, and no longer has the box
                                                // that records.
                                                faults.clear();
                                            }}),
                         PrintToStringParamName());

/// How a card at slot 5 failed while the library started.
struct CardFailure
{
    const char* name;
    /// The register read that fails: its geographic address, or its activation's first.
    std::uint64_t read;
    /// Whether it is detected, having told its slot.
    bool detected;
};

void PrintTo(const CardFailure& failure, std::ostream* stream)
{
    *stream << failure.name;
}

class ACardFoundLate : public Bystander, public WithParamInterface<CardFailure>
{};

// Box and card both belong in slot 5, and the box is there first. The card, found properly later,
// has to wait unmapped and must not push the box out or cost it packets.
TEST_P(ACardFoundLate, StaysUnmappedWhileTheBoxRecordsInItsSlot)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    computer.faults.fail("MmAccessApi_Read", GetParam().read);
    recordOnTheBox(kCardSlot);
    ASSERT_TRUE(computer.faults.hasStruck());
    // A card that told its slot is listed beside the box; one whose address read failed is
    // missing, which leaves the box alone.
    ASSERT_EQ(deviceNumbers().size(), GetParam().detected ? 2u : 1u);

    Listener listener;
    // An empty slot other than the box's. If the card's address is still unknown, this call tries
    // it again, as the card might belong here.
    EXPECT_FALSE(valueOf<bool>(detectBS, 7));
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, kCardSlot),
                FieldsAre(KR_PLATFORM_USB, kBoxSerialNumber));
    EXPECT_THAT(deviceNumbers(), ElementsAre(0, kBoxSerialNumber));
    EXPECT_THAT(
        log.warnings(),
        Contains("krsystem::place: Device [PXI,0] stays unmapped: slot 5 holds [USB,1234]"));
    const std::vector<std::string> heard =
        GetParam().detected ? std::vector<std::string>{} : std::vector<std::string>{"detected 0"};
    // Only a card that was not detected at the start is news to the listener, which was created
    // afterwards.
    EXPECT_EQ(listener.take(), heard);

    std::vector<std::uint32_t> timestamps;
    EXPECT_EQ(drain(kCardSlot, timestamps), SUCCESS);
    clock.advance(10ms);
    EXPECT_EQ(drain(kCardSlot, timestamps), SUCCESS);
    EXPECT_GT(timestamps.size(), 40u);
    EXPECT_TRUE(inOrder(timestamps));

    // Once the slot is empty, the next scan places the card; a call on the slot does not.
    ASSERT_EQ(unmapBS(kCardSlot), SUCCESS);
    EXPECT_FALSE(valueOf<bool>(detectBS, kCardSlot));
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, kCardSlot), FieldsAre(KR_PLATFORM_PXI, 0));
    EXPECT_EQ(openBS(kCardSlot), SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(At, ACardFoundLate,
                         Values(CardFailure{"ItsSlotCouldNotBeRead", 1, false},
                                CardFailure{"ItsActivation", 2, true}),
                         PrintToStringParamName());

TEST_F(Bystander, ABoxFoundLateLeavesTheCardThatRecordsInItsSlotUntilMapBSPlacesIt)
{
    attachCard();
    // The absent box now has a mapping to the very slot that the card holds, which sets up the
    // conflict for the scan below.
    ASSERT_EQ(mapBS(kBoxSerialNumber, slot), FAILED);
    record(slot, port(1));

    computer.attach<sim::UsbBox>(std::to_string(kBoxSerialNumber));
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, slot), FieldsAre(KR_PLATFORM_PXI, 0));
    EXPECT_THAT(log.warnings(),
                ElementsAre("krsystem::place: Device [USB,1234] stays unmapped: slot 2 holds "
                            "[PXI,0]"));
    std::vector<std::uint32_t> timestamps;
    EXPECT_EQ(drain(slot, timestamps), SUCCESS);
    EXPECT_TRUE(inOrder(timestamps));

    // An explicit mapping replaces what the slot holds.
    EXPECT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, slot),
                FieldsAre(KR_PLATFORM_USB, kBoxSerialNumber));
}

// The callback's openBS(7) fails while the scan is still dealing with the box. That inner NO_SLOT
// must not replace the cause that the scan reports at its end.
TEST_F(Bystander, TheFailingCallOfALogCallbackIsNoCauseOfTheFailureThatItHears)
{
    EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), FAILED);
    attachFailingBox();
    log.onLine = [](int, const std::string& line) {
        if (line == "CheckReply: IO Protocol error flag") {
            EXPECT_EQ(openBS(7), NO_SLOT);
        }
    };
    EXPECT_EQ(scanBS(), IO_ERROR);
    log.onLine = nullptr;
    EXPECT_EQ(lastErrorMessage(), "device [USB,77] could not be activated: IO Protocol error flag");
}

// The box would work by now, so detectBS() giving false inside the callback shows that no retry
// took place there.
TEST_F(Bystander, ALogCallbacksCallOnAnEmptySlotTriesNothingAgain)
{
    auto& other = failToMapABox();
    other.wiretap = nullptr;
    std::optional<bool> detected;
    // A line that a call logs without the system's lock, which a call inside it would take anew.
    log.onLine = [&](int, const std::string& line) {
        // Once `detected` is set, later lines are passed over, including those that the inner call
        // may log.
        if (!detected && line.find("Latency value out of range") != std::string::npos)
            detected = valueOf<bool>(detectBS, kOtherSlot);
    };
    EXPECT_EQ(setParameter(KR_PARAM_STREAM_LATENCY_US, 19), PARAMETER_INVALID);
    // The callback refers to a local variable, and log belongs to the fixture, which outlives it.
    log.onLine = nullptr;

    // Fails as well if the callback never ran, because an empty optional is not equal to false.
    EXPECT_EQ(detected, false);
    EXPECT_TRUE(valueOf<bool>(detectBS, kOtherSlot)) << "a call outside the callback maps the box";
}

// The thread is no longer inside the callback once it has thrown: its calls try again as usual.
TEST_F(Bystander, ACallOnAnEmptySlotTriesAgainAfterALogCallbackThrew)
{
    auto& other = failToMapABox();
    other.wiretap = nullptr;
    log.onLine = [](int, const std::string&) { throw std::runtime_error{"from the callback"}; };
    // The exception stays inside the library: the caller gets the same code as without a callback.
    EXPECT_EQ(setParameter(KR_PARAM_STREAM_LATENCY_US, 19), PARAMETER_INVALID);
    log.onLine = nullptr;

    EXPECT_TRUE(valueOf<bool>(detectBS, kOtherSlot));
}

TEST_F(Bystander, ABoxWhoseActivationFailedStaysDetectedAndMapBSTriesItAgain)
{
    EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), FAILED);
    auto& other = attachFailingBox();
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_EQ(lastErrorMessage(), "device [USB,77] could not be activated: IO Protocol error flag");
    EXPECT_THAT(deviceNumbers(), ElementsAre(kOtherBox));

    // IO_ERROR, not FAILED: the box is found but does not activate, whereas FAILED is what an
    // absent box gives.
    EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), IO_ERROR);
    EXPECT_THAT(log.lastError(), EndsWith("IO Protocol error flag"));
    EXPECT_FALSE(valueOf<bool>(detectBS, kOtherSlot));

    other.wiretap = nullptr;
    EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), SUCCESS);
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, kOtherSlot),
                FieldsAre(KR_PLATFORM_USB, kOtherBox));
}

/// What places a box whose activation failed, once it works.
struct Placing
{
    const char* name;
    // Must return SUCCESS once the box works, whichever way it is placed.
    KR_ErrorCode (*place)();
};

void PrintTo(const Placing& placing, std::ostream* stream)
{
    *stream << placing.name;
}

class ABoxThatFailedAndWasPlaced : public Bystander, public WithParamInterface<Placing>
{};

// Placing the box has to clear its kept failure. Otherwise the call after unmapBS() would map the
// box again, against the wish of whoever unmapped it.
TEST_P(ABoxThatFailedAndWasPlaced, IsNoLongerTriedAgainOnceUnmapped)
{
    auto& other = failToMapABox();
    other.wiretap = nullptr;
    ASSERT_EQ(GetParam().place(), SUCCESS);
    ASSERT_TRUE(valueOf<bool>(detectBS, kOtherSlot));

    ASSERT_EQ(unmapBS(kOtherSlot), SUCCESS);
    EXPECT_EQ(openBS(kOtherSlot), NO_SLOT);
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 3");
}

INSTANTIATE_TEST_SUITE_P(By, ABoxThatFailedAndWasPlaced,
                         Values(Placing{"ScanBS", scanBS},
                                Placing{"MapBS", [] { return mapBS(kOtherBox, kOtherSlot); }}),
                         PrintToStringParamName());

// The box's failure must be forgotten before the event goes out: openBS() inside the handler then
// finds an empty slot and gives no cause.
TEST_F(Bystander, AHandlerAtTheLossOfABoxThatFailedHearsNoMoreOfItsFailure)
{
    auto& other = mapAFailingBox(computer);
    std::string heard;
    Listener listener;
    listener.then = [&](krsystemevent_t event) {
        if (event == KR_SYSTEM_EVENT_LOST && openBS(kOtherSlot) == NO_SLOT)
            heard = lastErrorMessage();
    };

    other.unplug();
    EXPECT_EQ(scanBS(), SUCCESS);
    // No "unmapped" event, since the box never got into its slot.
    EXPECT_THAT(listener.take(), ElementsAre("lost 77"));
    EXPECT_EQ(heard, "no slot found at index 3");
}

// Two kept failures could fill slot 3: the box mapped to it, and a card whose slot is unknown. The
// box is named, being the closer cause; for slot 7 only the card is left.
TEST_F(Bystander, AnEmptySlotNamesTheFailureOfItsOwnDeviceBeforeTheCardPlatforms)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    computer.faults.keepFailing("MmAccessApi_Read");
    mapAFailingBox(computer);

    EXPECT_EQ(openBS(kOtherSlot), NO_SLOT);
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 3; device [USB,77] could not be "
                                  "activated: IO Protocol error flag");
    EXPECT_EQ(openBS(7), NO_SLOT);
    EXPECT_THAT(lastErrorMessage(), StartsWith("no slot found at index 7; the PXI scan failed: "));
}

TEST_F(Bystander, ABoxThatMapBSCouldNotActivateIsTriedAgainByACallToItsSlot)
{
    auto& other = failToMapABox();
    EXPECT_EQ(openBS(kOtherSlot), NO_SLOT);
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 3; device [USB,77] could not be "
                                  "activated: IO Protocol error flag");

    other.wiretap = nullptr;
    EXPECT_TRUE(valueOf<bool>(detectBS, kOtherSlot));
}

/// What tries a box whose activation failed again, and what it gives when the box does not open.
struct Retry
{
    const char* name;
    KR_ErrorCode (*tryAgain)();
    // Differs by caller for the same box: an empty slot, a scan that does not count it as a
    // failure, or a mapping that did not come about.
    KR_ErrorCode result;
};

void PrintTo(const Retry& retry, std::ostream* stream)
{
    *stream << retry.name;
}

class ABoxWhoseActivationFailed : public Bystander, public WithParamInterface<Retry>
{};

// A retry that cannot even open the box must not wipe out the failure kept from before, or later
// calls on slot 3 would stop trying.
TEST_P(ABoxWhoseActivationFailed, IsTriedAgainAfterARetryCouldNotOpenIt)
{
    auto& other = failToMapABox();

    // Another handle has the box, such as the one that checkFtdiDriver() opens for a moment. A
    // box that does not open fails no scan.
    computer.faults.fail("FT_Create");
    EXPECT_EQ(GetParam().tryAgain(), GetParam().result);
    ASSERT_TRUE(computer.faults.hasStruck());
    EXPECT_EQ(openBS(kOtherSlot), NO_SLOT);
    EXPECT_THAT(lastErrorMessage(),
                StartsWith("no slot found at index 3; device [USB,77] could not be activated: "));

    other.wiretap = nullptr;
    EXPECT_TRUE(valueOf<bool>(detectBS, kOtherSlot));
}

INSTANTIATE_TEST_SUITE_P(
    By, ABoxWhoseActivationFailed,
    Values(Retry{"ACallOnItsSlot", [] { return getDeviceInfo(kOtherSlot, nullptr); }, NO_SLOT},
           Retry{"ScanBS", scanBS, SUCCESS},
           Retry{"MapBS", [] { return mapBS(kOtherBox, kOtherSlot); }, FAILED}),
    PrintToStringParamName());

// One thread keeps taking the box's handle for a moment while another keeps calling its empty
// slot. Retries that meet the taken handle must not end the retrying.
TEST_F(Bystander, ABoxWhoseActivationFailedIsMappedOnceItWorksThoughCheckFtdiDriverRunsBeside)
{
    auto& other = failToMapABox();

    std::atomic<bool> stop = false, mapped = false;
    std::atomic<int> checks = 0, tries = 0;
    std::thread checking{[&] {
        while (!stop) {
            bool found = false;
            checkFtdiDriver(nullptr, nullptr, &found, nullptr);
            ++checks;
        }
    }};
    std::thread trying{[&] {
        while (!stop && !mapped) {
            mapped = valueOf<bool>(detectBS, kOtherSlot);
            ++tries;
        }
    }};
    // More than 20 rounds of each, so that the two have had time to collide. EXPECT and not
    // ASSERT, because returning before the joins would destroy running threads and end the
    // process.
    EXPECT_TRUE(waitFor([&] { return checks > 20 && tries > 20; }));
    {
        // The other threads are using the box at this moment, so its wiretap is changed under its
        // mutex.
        const std::lock_guard lock{other.mutex};
        other.wiretap = nullptr;
    }
    EXPECT_TRUE(waitFor([&] { return mapped.load(); })) << "a call has mapped the box";
    // Must come before the joins: the checking thread has no other way to end.
    stop = true;
    checking.join();
    trying.join();
}

/// What an event handler calls at each event.
struct HandlerCall
{
    const char* name;
    void (*call)();
    /// How often the box that fails at slot 3 is tried, if the call tries nothing itself.
    std::optional<int> tries;
};

void PrintTo(const HandlerCall& call, std::ostream* stream)
{
    *stream << call.name;
}

class AHandler : public Bystander, public WithParamInterface<HandlerCall>
{};

// Boxes 1234 and 88 are lost in one scan while the handler calls back into the library at each
// event. A nested scan must not report a loss a second time.
TEST_P(AHandler, HearsEachLossOnceWhateverItCalls)
{
    constexpr int kSecondBox = 88;
    recordOnTheBox();
    auto& second = computer.attach<sim::UsbBox>(std::to_string(kSecondBox));
    ASSERT_EQ(scanBS(), SUCCESS);
    ASSERT_EQ(mapBS(kSecondBox, 4), SUCCESS);
    mapAFailingBox(computer);
    log.setLevel(3);
    Listener listener;
    listener.then = [](krsystemevent_t) { GetParam().call(); };

    box().unplug();
    second.unplug();
    scanBS();
    // The order in which the two boxes are reported is left open.
    EXPECT_THAT(listener.take(),
                UnorderedElementsAre("unmapped 1234", "lost 1234", "unmapped 88", "lost 88"));
    for (const char* lost : {"[USB,88]", "[USB,1234]"})
        EXPECT_THAT(log.lines(3),
                    Contains(std::string{"krsystem::NotifyLost: Device lost. "} + lost).Times(1));
    EXPECT_THAT(deviceNumbers(), ElementsAre(kOtherBox));
    // Skipped for the handler that scans, as its own scans try the box too.
    if (const std::optional<int> tries = GetParam().tries) {
        // At the scan that mapped it, and at this one.
        EXPECT_THAT(log.warnings(), Contains("krsystem::place: Device [USB,77] could not be "
                                             "activated; the next scan tries again")
                                        .Times(*tries));
    }
}

INSTANTIATE_TEST_SUITE_P(Calling, AHandler,
                         Values(HandlerCall{"DetectBS", [] { valueOf<bool>(detectBS, kOtherSlot); },
                                            2},
                                HandlerCall{"ScanBS", [] { scanBS(); }, std::nullopt}),
                         PrintToStringParamName());

/// A handler's call at the unmapping that another call starts, of a box that no scan lists.
struct CallAtTheUnmapping
{
    const char* name;
    KR_ErrorCode (*outer)();
    KR_ErrorCode (*handler)();
    /// Whichever maps fails: the box is gone by then.
    KR_ErrorCode outerResult, handlerResult;
};

void PrintTo(const CallAtTheUnmapping& calls, std::ostream* stream)
{
    *stream << calls.name;
}

class AHandlersCallAtTheUnmapping : public Bystander, public WithParamInterface<CallAtTheUnmapping>
{};

// Two calls deal with the same box: the outer one unmaps it, and the handler calls in at that
// moment. In the first row the handler's scan loses the box, so the outer mapBS() fails; in the
// second the outer scan is losing it, so the handler's mapBS() fails.
TEST_P(AHandlersCallAtTheUnmapping, LosesTheBoxOnceAndMapsItOnlyWhenItIsFoundAgain)
{
    recordOnTheBox();
    // It still opens and streams, but no scan lists it.
    box().flags = sim::UsbDevice::kHighSpeed;
    Listener listener;
    std::optional<KR_ErrorCode> handlers;
    listener.then = [&](krsystemevent_t event) {
        // Runs at the first unmapping only, and keeps the handler's result for the check below.
        if (event == KR_SYSTEM_EVENT_UNMAPPED && !handlers)
            handlers = GetParam().handler();
    };

    EXPECT_EQ(GetParam().outer(), GetParam().outerResult);
    // The same text in both rows, whether the outer call or the handler was the one that mapped.
    EXPECT_EQ(lastErrorMessage(), "No basestation with specified serial number found (SN = 1234)");
    EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234", "lost 1234"));
    EXPECT_EQ(handlers, GetParam().handlerResult);
    EXPECT_THAT(deviceNumbers(), IsEmpty());
    for (const int emptied : {slot, kOtherSlot})
        EXPECT_FALSE(valueOf<bool>(detectBS, emptied));
    EXPECT_EQ(unmapBS(kOtherSlot), NO_SLOT);
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(listener.take(), IsEmpty());

    // Found again, it takes the slot that mapBS() named last.
    listener.then = [](krsystemevent_t) {};
    box().flags = sim::UsbDevice::kSuperSpeed;
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_THAT(listener.take(), ElementsAre("mapped 1234", "detected 1234"));
    // Slot 3 and not its old slot 2: the mapBS() that failed still changed the mapping.
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, kOtherSlot),
                FieldsAre(KR_PLATFORM_USB, kBoxSerialNumber));
}

INSTANTIATE_TEST_SUITE_P(
    Of, AHandlersCallAtTheUnmapping,
    Values(CallAtTheUnmapping{"ScanBSAtMapBS", [] { return mapBS(kRecordingBox, kOtherSlot); },
                              scanBS, FAILED, SUCCESS},
           CallAtTheUnmapping{"MapBSAtScanBS", scanBS,
                              [] { return mapBS(kRecordingBox, kOtherSlot); }, SUCCESS, FAILED}),
    PrintToStringParamName());

/// mapBS(1234, 1), whose unmapping a handler answers by mapping a box itself.
struct MappedMeanwhile
{
    const char* name;
    /// Where the boxes are before: 1234, then 77.
    std::optional<int> recordingSlot, otherSlot;
    /// The event at which the handler maps, and what it maps where.
    const char* at;
    // The handler's mapping is the one that must last; the outer call has to give way to it.
    int handlerBox, handlerSlot;
    const char* text;
};

void PrintTo(const MappedMeanwhile& test, std::ostream* stream)
{
    *stream << test.name;
}

/// A scan loses the box, and the next finds it again: it goes to the slot that its mapping names.
void loseAndFindAgain(sim::UsbBox& box)
{
    box.unplug();
    EXPECT_EQ(scanBS(), SUCCESS);
    box.plug();
    EXPECT_EQ(scanBS(), SUCCESS);
}

class MapBSWhoseHandlerMaps : public Bystander, public WithParamInterface<MappedMeanwhile>
{};

// In the first row box 1234 leaves slot 0, the handler puts it into slot 5, and the outer call
// finds it there and fails. In the last row slot 1 is emptied of 77, the handler fills it with 88,
// and the outer call must not throw that box out.
TEST_P(MapBSWhoseHandlerMaps, FailsWithTheReason)
{
    constexpr int kThirdBox = 88;
    const MappedMeanwhile& test = GetParam();
    // Attaches all three boxes as it is built, before the first library call, and lets the test
    // find the handler's box by its number.
    const std::map<int, sim::UsbBox*> boxes{
        {kRecordingBox, &attachBox()},
        {kOtherBox, &computer.attach<sim::UsbBox>(std::to_string(kOtherBox))},
        {kThirdBox, &computer.attach<sim::UsbBox>(std::to_string(kThirdBox))}};
    // Without a slot the box stays unmapped, and its unmapping raises no event.
    if (test.recordingSlot) {
        ASSERT_EQ(mapBS(kRecordingBox, *test.recordingSlot), SUCCESS);
    }
    if (test.otherSlot) {
        ASSERT_EQ(mapBS(kOtherBox, *test.otherSlot), SUCCESS);
    }
    Listener listener;
    bool mapped = false;
    listener.then = [&](krsystemevent_t) {
        if (!mapped && listener.events.back() == test.at) {
            // Set before the call, because mapBS() raises events that come back into this handler.
            mapped = true;
            EXPECT_EQ(mapBS(test.handlerBox, test.handlerSlot), SUCCESS);
        }
    };

    EXPECT_EQ(mapBS(kRecordingBox, 1), FAILED);
    EXPECT_EQ(lastErrorMessage(), test.text);
    EXPECT_TRUE(mapped);
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, test.handlerSlot),
                FieldsAre(KR_PLATFORM_USB, test.handlerBox));

    // Found anew, the box comes back where it is now: the mapping that the library remembers.
    loseAndFindAgain(*boxes.at(test.handlerBox));
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, test.handlerSlot),
                FieldsAre(KR_PLATFORM_USB, test.handlerBox));
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, MapBSWhoseHandlerMaps,
    Values(MappedMeanwhile{"TheBoxElsewhere", 0, std::nullopt, "unmapped 1234", kRecordingBox, 5,
                           "device [USB,1234] was mapped to slot 5 meanwhile"},
           MappedMeanwhile{"TheBoxBackWhereItWas", 0, std::nullopt, "unmapped 1234", kRecordingBox,
                           0, "device [USB,1234] was mapped to slot 0 meanwhile"},
           MappedMeanwhile{"AnotherBoxIntoTheSlot", std::nullopt, 1, "unmapped 77", 88, 1,
                           "slot 1 was given to [USB,88] meanwhile"}),
    PrintToStringParamName());

/// Where the recording box is, once lost and found again: the slot that the library remembers.
std::optional<int> slotOnceFoundAgain(sim::UsbBox& box)
{
    loseAndFindAgain(box);
    const basestationID id{KR_PLATFORM_USB, kRecordingBox};
    int found = -1;
    // Gives no value if the box came back unmapped, so a comparison with a slot number fails.
    return tryGetSlotID(&id, &found) ? std::optional{found} : std::nullopt;
}

// The handler moves the box to slot 4 and takes it out again, so the outer call finds it free and
// goes on to slot 6. What is remembered must be 6, the last mapping made, and not the handler's 4.
TEST_F(Bystander, MapBSWhoseHandlerMapsTheBoxElsewhereAndUnmapsItPutsItWhereItIsRemembered)
{
    attachBox();
    ASSERT_EQ(mapBS(kRecordingBox, 0), SUCCESS);
    Listener listener;
    listener.then = [&](krsystemevent_t) {
        // The first event is the unmapping from slot 0. The handler's own calls raise the second
        // and third, which must not start it again.
        if (listener.events.size() == 1) {
            EXPECT_EQ(mapBS(kRecordingBox, 4), SUCCESS);
            EXPECT_EQ(unmapBS(4), SUCCESS);
        }
    };

    EXPECT_EQ(mapBS(kRecordingBox, 6), SUCCESS);
    EXPECT_THAT(listener.take(),
                ElementsAre("unmapped 1234", "mapped 1234", "unmapped 1234", "mapped 1234"));
    // take() has emptied the list, so the next event would be the first again and would set off
    // the handler once more.
    listener.then = [](krsystemevent_t) {};
    EXPECT_EQ(slotOnceFoundAgain(box()), 6);
}

// The handler's mapBS() reports success, yet unmapBS() has the last word: slot 0 ends empty and no
// second event is heard. The mapping to slot 0 stays, and the box returns there once found again.
TEST_F(Bystander, UnmapBSWhoseHandlerMapsTheBoxBackEmptiesTheSlotAndRemembersIt)
{
    attachBox();
    ASSERT_EQ(mapBS(kRecordingBox, 0), SUCCESS);
    Listener listener;
    listener.then = [](krsystemevent_t) { EXPECT_EQ(mapBS(kRecordingBox, 0), SUCCESS); };

    EXPECT_EQ(unmapBS(0), SUCCESS);
    EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234"));
    EXPECT_FALSE(valueOf<bool>(detectBS, 0));
    // Otherwise the handler would call mapBS() during the scans that lose the box and find it
    // again.
    listener.then = [](krsystemevent_t) {};
    EXPECT_EQ(slotOnceFoundAgain(box()), 0);
}

TEST_F(Bystander, MapBSOfABoxThatAHandlerLosesWhileItsSlotIsEmptiedFailsAsForAnAbsentBox)
{
    constexpr int kUnlisted = 88;
    recordOnTheBox();
    auto& unlisted = computer.attach<sim::UsbBox>(std::to_string(kUnlisted));
    ASSERT_EQ(scanBS(), SUCCESS);
    // From now on no scan lists the box, though the library still has it as detected.
    unlisted.flags = sim::UsbDevice::kHighSpeed;
    Listener listener;
    listener.then = [](krsystemevent_t event) {
        if (event == KR_SYSTEM_EVENT_UNMAPPED) {
            EXPECT_EQ(scanBS(), SUCCESS);
        }
    };

    // mapBS() first empties slot 2, and the handler's scan at that event loses box 88. The call
    // must look the box up again afterwards, and not go on with one that is gone.
    EXPECT_EQ(mapBS(kUnlisted, slot), FAILED);
    EXPECT_EQ(lastErrorMessage(), "No basestation with specified serial number found (SN = 88)");
    EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234", "lost 88"));
    // The slot stays empty although the call failed; box 1234 is still detected, but unmapped.
    EXPECT_FALSE(valueOf<bool>(detectBS, slot));
    EXPECT_THAT(deviceNumbers(), ElementsAre(kRecordingBox));
}

TEST_F(Bystander, ABoxThatAHandlerLosesWhileMapBSMovesItLeavesTheSlotItWasMovedToAlone)
{
    recordOnTheBox();
    // The second box works from the start here, so it can hold slot 3 properly.
    attachFailingBox().wiretap = nullptr;
    ASSERT_EQ(scanBS(), SUCCESS);
    ASSERT_EQ(mapBS(kOtherBox, kOtherSlot), SUCCESS);
    box().flags = sim::UsbDevice::kHighSpeed;
    Listener listener;
    listener.then = [](krsystemevent_t event) {
        if (event == KR_SYSTEM_EVENT_UNMAPPED) {
            EXPECT_EQ(scanBS(), SUCCESS);
        }
    };

    // The box leaves its own slot before slot 3 is touched. As it is lost at that point, box 77
    // has to keep slot 3, and no event speaks of it.
    EXPECT_EQ(mapBS(kRecordingBox, kOtherSlot), FAILED);
    EXPECT_EQ(lastErrorMessage(), "No basestation with specified serial number found (SN = 1234)");
    EXPECT_THAT(listener.take(), ElementsAre("unmapped 1234", "lost 1234"));
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, kOtherSlot),
                FieldsAre(KR_PLATFORM_USB, kOtherBox));
}

TEST_F(Bystander, ABoxFoundWhereABoxIsLostTakesItsSlotInTheSameScan)
{
    constexpr int kNewBox = 88;
    recordOnTheBox();
    // An absent box empties no slot: box 1234 records on, and only the mapping of 88 to slot 2 is
    // kept.
    EXPECT_EQ(mapBS(kNewBox, slot), FAILED);
    Listener listener;

    box().unplug();
    computer.attach<sim::UsbBox>(std::to_string(kNewBox));
    EXPECT_EQ(scanBS(), SUCCESS);
    // The order matters: the new box is detected first, but placed only after the lost one has
    // left the slot, so a single scan is enough.
    EXPECT_THAT(listener.take(),
                ElementsAre("detected 88", "unmapped 1234", "lost 1234", "mapped 88"));
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, slot), FieldsAre(KR_PLATFORM_USB, kNewBox));
}

// A mapping names slot 3, but the last list of boxes worked and did not have the box. Nothing
// failed, so there is nothing to try again and the USB driver is not asked.
TEST_F(Bystander, ACallOnTheSlotOfAnAbsentBoxListsNothing)
{
    recordOnTheBox();
    EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), FAILED);

    const auto boxCalls = computer.faults.calls(sim::Faults::Driver::d3xx);
    EXPECT_EQ(openBS(kOtherSlot), NO_SLOT);
    EXPECT_EQ(lastErrorMessage(), "no slot found at index 3");
    EXPECT_EQ(computer.faults.calls(sim::Faults::Driver::d3xx), boxCalls);
}

TEST_F(Bystander, ABoxWithoutADriverThatWaitedForItsSlotIsOpenedAgainByMapBSAlone)
{
    // Found while another box holds the slot of its mapping, it waits for the slot.
    attachBox();
    ASSERT_EQ(mapBS(kRecordingBox, kOtherSlot), SUCCESS);
    EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), FAILED);
    auto& other = computer.attach<sim::UsbBox>(std::to_string(kOtherBox));
    // The library has no driver for a box with this firmware, so it can open the box but not map
    // it.
    other.firmware.probe = "Something else";
    ASSERT_EQ(scanBS(), SUCCESS);
    ASSERT_EQ(unmapBS(kOtherSlot), SUCCESS);

    // The next scan places it, and finds no driver for it. Each try opens the box, and would
    // boot one whose firmware is not current.
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_EQ(other.timesOpened, 1);
    EXPECT_EQ(openBS(kOtherSlot), NO_SLOT);
    EXPECT_FALSE(valueOf<bool>(detectBS, kOtherSlot));
    EXPECT_EQ(getDeviceInfo(kOtherSlot, nullptr), NO_SLOT);
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_EQ(other.timesOpened, 1);

    // An explicit request is worth another opening, even though the last one found no driver.
    EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), FAILED);
    EXPECT_EQ(other.timesOpened, 2);
}

// The two drivers are counted apart. A retry for the card must raise the count of its own driver
// and leave that of the recording box's driver unchanged.
TEST_F(Bystander, ACardsRetryAsksNothingOfTheUsbDriver)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    computer.faults.keepFailing("MmAccessApi_Read");
    recordOnTheBox();

    const auto boxCalls = computer.faults.calls(sim::Faults::Driver::d3xx);
    const auto cardCalls = computer.faults.calls(sim::Faults::Driver::fpgaManager);
    EXPECT_EQ(openBS(7), NO_SLOT);
    EXPECT_EQ(lastErrorMessage(),
              "no slot found at index 7; the PXI scan failed: FpgaManager IO error: simulated "
              "error 4");
    EXPECT_GT(computer.faults.calls(sim::Faults::Driver::fpgaManager), cardCalls);
    EXPECT_EQ(computer.faults.calls(sim::Faults::Driver::d3xx), boxCalls);
}

TEST_F(Bystander, ASlotOutsideTheRangeTriesNothingAgain)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    computer.faults.keepFailing("MmAccessApi_Read");
    ASSERT_THAT(deviceNumbers(), IsEmpty());

    const std::uint64_t calls = computer.faults.calls();
    // 32 is the first index past the last slot. The card could take any slot that exists, but none
    // of these, so neither a retry nor a cause in the message is due.
    for (const int wrong : {32, -1, 1000}) {
        EXPECT_EQ(openBS(wrong), NO_SLOT);
        EXPECT_EQ(lastErrorMessage(), "no slot found at index " + std::to_string(wrong));
        EXPECT_EQ(getDeviceInfo(wrong, nullptr), NO_SLOT);
        EXPECT_FALSE(valueOf<bool>(detectBS, wrong));
    }
    EXPECT_EQ(computer.faults.calls(), calls);
}

TEST_F(Bystander, AScanNamesTheFirstOfTwoCardsThatFail)
{
    computer.attach<sim::PxiCard>(0, kCardSlot);
    computer.attach<sim::PxiCard>(1, kCardSlot + 1);
    // Both tell their slots; every read after that fails.
    computer.faults.keepFailing("MmAccessApi_Read", 3);
    ASSERT_THAT(deviceNumbers(), ElementsAre(0, 1));

    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_EQ(lastErrorMessage(),
              "device [PXI,0] could not be activated: FpgaManager IO error: simulated error 4");
}

TEST_F(Bystander, ABoxReadOnItsOwnThreadKeepsEveryPacketWhileTwoThreadsCallEmptySlots)
{
    // Each call on an empty slot tries one of them again: a card that could not tell its slot,
    // which could take any, and then no longer opens; and a list of boxes that failed, since a
    // mapping names slot 3.
    auto& card = computer.attach<sim::PxiCard>(0, kCardSlot);
    computer.faults.fail("MmAccessApi_Read");
    recordOnTheBox();
    card.unplug();
    computer.faults.keepFailing("FT_CreateDeviceInfoList");
    EXPECT_EQ(scanBS(), IO_ERROR);
    EXPECT_EQ(mapBS(kOtherBox, kOtherSlot), FAILED);

    std::vector<std::uint32_t> timestamps;
    std::atomic<KR_ErrorCode> end = SUCCESS;
    std::thread reader{[&] {
        KR_ErrorCode code = SUCCESS;
        // Ends with the first code other than SUCCESS, which is due when the box is unplugged and
        // its packets are used up.
        while (code == SUCCESS)
            code = take(slot, timestamps);
        // The main thread looks at this and at the timestamps only after join(), so the vector
        // needs no lock.
        end = code;
    }};

    std::atomic<bool> stop = false;
    std::atomic<int> callsOnSlot3 = 0, callsOnSlot5 = 0;
    std::atomic<bool> cardMapped = false;
    std::thread onSlot3{[&] {
        while (!stop) {
            double celsius = 0;
            EXPECT_EQ(bs_getTemperature(kOtherSlot, &celsius), NO_SLOT);
            ++callsOnSlot3;
        }
    }};
    // Sees slot 5 empty, or holding the whole card once a call has mapped it.
    std::thread onSlot5{[&] {
        while (!stop) {
            // Made anew for each call, so that a half-filled answer could not pass for the card
            // with the help of an earlier one.
            basestationID device{};
            const KR_ErrorCode code = getDeviceInfo(kCardSlot, &device);
            if (code == SUCCESS) {
                EXPECT_THAT(device, FieldsAre(KR_PLATFORM_PXI, 0));
                cardMapped = true;
            } else {
                EXPECT_EQ(code, NO_SLOT);
            }
            ++callsOnSlot5;
        }
    }};
    const auto waitForCalls = [&](int more) {
        // Counts from now and waits until both threads have made that many more calls, so that
        // retries do take place after each change of the devices.
        const int on3 = callsOnSlot3, on5 = callsOnSlot5;
        return waitFor([&] { return callsOnSlot3 >= on3 + more && callsOnSlot5 >= on5 + more; });
    };

    // Ten small steps and not one large one, so that packets arrive while the calls on the empty
    // slots are running.
    for (int step = 0; step < 10; ++step)
        clock.advance(1ms);
    EXPECT_TRUE(waitForCalls(20));
    // The next retry can open the card. Its address is 5, so a call on slot 5 maps it while the
    // box goes on recording.
    card.plug();
    EXPECT_TRUE(waitFor([&] { return cardMapped.load(); })) << "a call has mapped the card";
    clock.advance(5ms);
    box().unplug();
    clock.advance(5ms);
    // The list works again, without the box: the calls on slot 3 list the boxes, and report
    // nothing lost. That is for scanBS().
    computer.faults.clear();
    EXPECT_TRUE(waitForCalls(5));
    stop = true;
    onSlot3.join();
    onSlot5.join();
    reader.join();

    EXPECT_EQ(end, IO_ERROR) << "the stream of the unplugged box ended";
    EXPECT_GT(timestamps.size(), 40u);
    EXPECT_TRUE(inOrder(timestamps));
    // The box still holds slot 2 although it is unplugged and lists without it have been read; the
    // scan that follows takes it out.
    EXPECT_THAT(valueOf<basestationID>(getDeviceInfo, slot),
                FieldsAre(KR_PLATFORM_USB, kBoxSerialNumber));
    EXPECT_EQ(scanBS(), SUCCESS);
    EXPECT_FALSE(valueOf<bool>(detectBS, slot));
}

} // namespace
} // namespace Karvelonite::test
