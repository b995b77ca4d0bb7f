#include "tests/support/recording.h"

#include <cstdlib>

// Fails the driver calls of a whole recording, one after another. Each time, the recording must
// report an error or be as good as one without a fault, and must work once the fault has gone.
//
// By default the four kinds of trouble share out the calls of the short steps, and a sample of the
// others. With KARVELON_SWEEP_STRIDE=n each takes every n-th call; 1 needs some two hours of CPU.

namespace Karvelonite::test {
namespace {

using Gen2 = sim::Gen2Probe::Type;

const Equipment kBoxKr1{"box_kr1", Platform::usb, std::nullopt, 1};
const Equipment kBoxKr2m{"box_kr2m", Platform::usb, Gen2::kr2mOneShank, 2};
const Equipment kCardKr1{"card_kr1", Platform::pxi, std::nullopt, 1};
const Equipment kCard2b{"card_2b", Platform::pxi, Gen2::kr2m2bOneShank, 2};
const Equipment kCard2c{"card_2c", Platform::pxi, Gen2::kr2m2c, 1};

// The thread sanitizer writes to every page of a new queue, which makes a recording take a second.
// It gets only a few of the faults that can meet a stream thread.
#ifdef __SANITIZE_THREAD__
constexpr bool kRacesOnly = true;
#else
constexpr bool kRacesOnly = false;
#endif

constexpr std::size_t kDetect = 3;
constexpr std::size_t kOpenProbe = 4;
constexpr std::size_t kStepsFromArming = 5;

struct Trouble
{
    const char* name;
    void (sim::Faults::*plan)(std::uint64_t);
    /// Or else the failed step is simply repeated.
    bool startsAgain;
};

constexpr int kTroubleCount = 4;
const Trouble kTroubles[kTroubleCount]{
    {"once_then_repeated", &sim::Faults::failAt, false},
    {"lasting_then_repeated", &sim::Faults::failFrom, false},
    {"once_then_unmapped", &sim::Faults::failAt, true},
    {"lasting_then_unmapped", &sim::Faults::failFrom, true},
};

class Sweep
{
public:
    /// Learns what the hardware should be set to, and how many driver calls each step makes.
    explicit Sweep(const Equipment& equipment) : m_equipment(equipment)
    {
        WholeRecording recording{equipment};
        for (const auto& step : recording.steps()) {
            const std::uint64_t before = recording.faults().calls();
            EXPECT_EQ(step.run(), SUCCESS) << step.name << ": " << recording.lastError();
            m_calls.push_back(static_cast<int>(recording.faults().calls() - before));
        }
        m_rightSettings = recording.takeSettings().value();
    }

    std::size_t stepCount() const { return m_calls.size(); }
    int callsOf(std::size_t step) const { return m_calls.at(step); }

    /// `call` counts from 0 at the start of the step.
    void recordWith(const Trouble& trouble, std::size_t faultyStep, int call) const
    {
        SCOPED_TRACE(Message{} << "call " << call << " of step " << faultyStep << ", "
                               << trouble.name);
        WholeRecording recording{m_equipment};
        const auto& steps = recording.steps();

        std::size_t next = 0;
        for (; next < faultyStep; ++next)
            ASSERT_EQ(steps[next].run(), SUCCESS);
        (recording.faults().*trouble.plan)(call + 1);
        while (next < steps.size() && steps[next].run() == SUCCESS)
            ++next;
        EXPECT_TRUE(recording.faults().hasStruck());
        expectRightSettings(recording);

        if (trouble.startsAgain) {
            recording.abandon();
            next = 0;
        }
        recording.faults().clear();
        for (; next < steps.size(); ++next)
            ASSERT_EQ(steps[next].run(), SUCCESS)
                << steps[next].name << ": " << recording.lastError();
        expectRightSettings(recording);
    }

private:
    void expectRightSettings(WholeRecording& recording) const
    {
        const auto settings = recording.takeSettings();
        if (!settings)
            return;
        for (const auto& [subject, values] : m_rightSettings)
            EXPECT_TRUE(settings->at(subject) == values) << "wrong " << subject;
    }

    Equipment m_equipment;
    std::vector<int> m_calls;
    WholeRecording::Settings m_rightSettings;
};

int strideThrough(int calls)
{
    constexpr int kShortStep = 75;
    if (const char* const wish = std::getenv("KARVELON_SWEEP_STRIDE"))
        return std::max(1, std::atoi(wish));
    if (kRacesOnly)
        return std::max(calls, kTroubleCount);
    return calls <= kShortStep ? kTroubleCount : calls / 2 + 1;
}

using FaultSweep = TestWithParam<std::tuple<Equipment, int>>;

INSTANTIATE_TEST_SUITE_P(Of, FaultSweep,
                         Combine(Values(kBoxKr1, kBoxKr2m, kCardKr1, kCard2b, kCard2c),
                                 Range(0, kTroubleCount)),
                         [](const auto& test) {
                             return PrintToString(std::get<0>(test.param)) + "_" +
                                    kTroubles[std::get<1>(test.param)].name;
                         });

TEST_P(FaultSweep, IsReportedOrHarmlessAndLeavesNoTrace)
{
    const auto& [equipment, share] = GetParam();
    const Sweep sweep{equipment};
    int faults = 0;
    const std::size_t first = kRacesOnly ? sweep.stepCount() - kStepsFromArming : 0;
    for (std::size_t step = first; step < sweep.stepCount(); ++step) {
        const int calls = sweep.callsOf(step);
        const int stride = strideThrough(calls);
        for (int call = stride * share / kTroubleCount; call < calls; call += stride, ++faults)
            sweep.recordWith(kTroubles[share], step, call);
    }
    RecordProperty("faults", faults);
}

// Where the library puts up with a lost acknowledge, it could overlook a failed transfer too.
// These stretches are too short for the sample to be sure of meeting them.

/// No stream thread runs at these calls, so one of each stretch does for the thread sanitizer.
constexpr int every(int calls)
{
    return kRacesOnly ? 1000 : calls;
}

TEST(FailedTransfer, DoesNotLeaveThe2BHeadstageWithoutItsSupplies)
{
    const Sweep sweep{kCard2b};
    for (int call = 0; call < 60; call += every(3))
        sweep.recordWith(kTroubles[0], kOpenProbe, call);
}

TEST(FailedTransfer, DoesNotLeaveThe2CHeadstageWithoutSuppliesOrRegisterAddressing)
{
    const Sweep sweep{kCard2c};
    for (int call = 0; call < 260; call += every(8))
        for (const Trouble& trouble : {kTroubles[0], kTroubles[1]})
            sweep.recordWith(trouble, kOpenProbe, call);
}

TEST(FailedTransfer, DoesNotHideTheSecondCableOfThe2CHeadstage)
{
    const Sweep sweep{kCard2c};
    for (int call = sweep.callsOf(kDetect) - 300; call < sweep.callsOf(kDetect); call += every(20))
        sweep.recordWith(kTroubles[0], kDetect, call);
}

using FailedTransferToUhd3 = Rig;

TEST_F(FailedTransferToUhd3, DoesNotLeaveAnOpenProbeInReset)
{
    attachBasestation(Platform::pxi);
    const auto& probe = sim::Gen1Probe::plugInto(port(1), sim::Gen1Probe::Type::uhd3);
    ASSERT_EQ(readProbeSN(slot, 1, 1, nullptr), SUCCESS);
    const std::uint64_t before = computer.faults.calls();
    ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
    const std::uint64_t calls = computer.faults.calls() - before;

    for (std::uint64_t call = calls - 60; call < calls; call += 3) {
        ASSERT_EQ(closeProbe(slot, 1, 1), SUCCESS);
        computer.faults.failAt(call);
        openProbe(slot, 1, 1);
        computer.faults.clear();
        ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
        EXPECT_EQ(probe.asic.peek(/*REC_MODE*/ 1), 0xD0) << "call " << call;
    }
}

} // namespace
} // namespace Karvelonite::test
