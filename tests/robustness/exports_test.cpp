/*
 * Calls the library's exports through shared scripts, first with sensible arguments on fitting
 * hardware and then with one hostile argument at a time. A script hands each call to the action it
 * was built with: expectSuccess() demands SUCCESS and notes the name, while attack() runs through
 * all the variants. The hostile suites differ in the state of the hardware, which the member
 * prepare can restore before each export. Whatever the arguments, a call must return a known error
 * code and leave no violation in the simulation.
 */
#include "core/krobject.h"
#include "sim/headstage/optical.h"
#include "sim/headstage/tester.h"
#include "sim/headstage/twodock.h"
#include "tests/robustness/scripts.h"
#include "tests/support/rig.h"

#include <cstring>
#include <list>
#include <set>

namespace Karvelonite::test {

const std::vector<kr_handle_t>& everyHandle()
{
    static const auto handles = [] {
        std::vector<kr_handle_t> all;
        // All 512 objects must be alive at once, since a handle that was freed could be handed out
        // again and appear twice. They are destroyed with the loop, so the handles are stale by
        // the time they are returned.
        for (std::list<krobject> objects; all.size() < 512;)
            all.push_back(objects.emplace_back(nullptr).handle());
        return all;
    }();
    return handles;
}

template <>
std::vector<const char*> hostileValues()
{
    // The last one would do harm if the library ever used a name as a printf format.
    return {nullptr, "", ".", "no/such/file%s%n"};
}

template <>
std::vector<kr_handle_t> hostileValues()
{
    static int stranger = 0;
    std::vector<kr_handle_t> handles = everyHandle();
    // Besides the listed handles come null, the address of an unrelated variable, and a real
    // handle shifted by one byte.
    handles.insert(handles.end(), {nullptr, &stranger, static_cast<char*>(handles[0]) + 1});
    return handles;
}

template <>
std::vector<const kr_packet_t*> hostileValues()
{
    // Static, because the vector carries only pointers and these outlive the call.
    static const kr_packet_t widest{{.sampleCount = 0xFFFF, .format = 0xFF}};
    static const kr_packet_t narrowest{{.sampleCount = 0xFFFF, .format = 0x01}};
    return {nullptr, &widest, &narrowest};
}

template <>
std::vector<HardwareID> hostileValues()
{
    HardwareID unterminated;
    // No byte is zero, so any text field in it lacks its terminator.
    std::memset(&unterminated, 0xFF, sizeof unterminated);
    return {unterminated};
}

namespace {

using Gen1 = sim::Gen1Probe::Type;
using Gen2 = sim::Gen2Probe::Type;
using Plug = void (*)(sim::Port&);

// With the type as a template argument, each instance is a plain function that fits Plug and can
// stand in a table.
template <Gen1 Type>
void plugGen1(sim::Port& port)
{
    sim::Gen1Probe::plugInto(port, Type);
}

template <Gen2 Type>
void plugGen2(sim::Port& port)
{
    sim::TwoDockHeadstage::plugInto(port, Type).fitMotionSensor();
}

void plugTester(sim::Port& port)
{
    port.plug(std::make_shared<sim::SingleDockHeadstage>())
        .dock(std::make_shared<sim::HeadstageTester>());
}

void plugOptical(sim::Port& port)
{
    port.plug(std::make_shared<sim::OpticalHeadstage>()).dock(std::make_shared<sim::Probe>());
}

class EveryExport : public Rig
{
protected:
    /// They can be listed only while none is in use.
    EveryExport() { everyHandle(); }

    const ConsoleCapture console;
};

TEST_F(EveryExport, SucceedsOnHardwareThatSupportsIt)
{
    constexpr int kCardSlot = 3;
    computer.attach<sim::PxiCard>(0, kCardSlot);
    attachBasestation();

    std::set<std::string_view> called;
    const auto expectSuccess = [&](const Call& call) {
        // With variant -1, each pick() sees a negative number and lowers it further, so all the
        // arguments stay sensible.
        EXPECT_EQ(call.make(Call::kSensible), SUCCESS) << call.name << ": " << log.lastError();
        called.insert(call.name);
    };
    Scripts{expectSuccess, kCardSlot}.connectBoard();
    Scripts box{expectSuccess, slot};
    box.mapping(kBoxSerialNumber);
    box.basestation();
    box.switchMatrix();
    box.analog();
    const auto runWith = [&](Plug plugInto, auto... scripts) {
        // The port is closed before its hardware is swapped, so that the next script opens what is
        // plugged in now. The scripts then run in the order given.
        ASSERT_EQ(closePort(slot, 1), SUCCESS);
        plugInto(port(1));
        ((box.*scripts)(), ...);
    };
    runWith(plugGen1<Gen1::kr1>, &Scripts::headstage, &Scripts::probe, &Scripts::probeData,
            &Scripts::selfTests, &Scripts::handles);
    runWith(plugGen1<Gen1::uhd2>, &Scripts::electrodeGroups);
    runWith(plugGen2<Gen2::kr2mOneShank>, &Scripts::motionSensor);
    runWith(plugTester, &Scripts::tester);
    runWith(plugOptical, &Scripts::optical);
    box.library();

#define NAME_OF(name, arity) #name,
    // The macro turns the library's own list of exports into strings, so an export added there
    // without a script fails here.
    for (const std::string_view name : {KARVELON_UNDECORATED_EXPORTS(NAME_OF)})
        EXPECT_TRUE(called.contains(name)) << "no script calls " << name;
#undef NAME_OF
    // A set counts a repeated name once: 165 names from the list and the twelve make 177.
    EXPECT_EQ(called.size(), 177u) << "these and the twelve that are named kr_ themselves";
}

/// Makes every call of a script with each of its arguments hostile in turn.
class Hostile : public EveryExport
{
protected:
    Hostile()
    {
        // So that every line is put together, with whatever it was given.
        dbg_setlogcallback(5, Scripts::ignoreLine);
    }

    /// Some callbacks were registered without a handle being asked for.
    ~Hostile() override
    {
        // The loop variable is a copy, because destroyHandle() takes a pointer to the handle and
        // the shared list is const. Handles that are not live are simply tried too.
        for (kr_handle_t handle : everyHandle())
            destroyHandle(&handle);
    }

    void runBasestationScripts()
    {
        scripts.basestation();
        scripts.switchMatrix();
        scripts.analog();
        scripts.connectBoard();
    }

    void runPortScripts()
    {
        scripts.headstage();
        scripts.probe();
        scripts.probeData();
        scripts.electrodeGroups();
        scripts.tester();
        scripts.motionSensor();
        scripts.optical();
    }

    /// Puts the hardware into the state that the next export is to find it in.
    std::function<void()> prepare = [] {};
    Scripts scripts{[this](const Call& call) { attack(call); }, slot};

private:
    void attack(const Call& call)
    {
        // Runs once per export, not per variant, so a variant also meets whatever the ones before
        // it have changed.
        prepare();
        // The sensible call comes last, so that the script can go on.
        for (int variant = call.variants - 1; variant >= Call::kSensible; --variant) {
            // With arguments of 2 and 3 hostile values, the variants run from 4 down to -1.
            // Variant 4 passes over the first argument, which leaves 2, the last value of the
            // second; variant 1 takes the last value of the first.
            const KR_ErrorCode code = call.make(variant);
            ASSERT_STRNE(getErrorMessage(code), "[unknown error code]") << call.name;
            // A stray exception, such as a table's own range check, would end as FAILED.
            ASSERT_TRUE(code != FAILED || call.name == "mapBS") << call.name << ' ' << variant;
            // A failed assertion ends the attack on this export only, and the script moves on to
            // the next.
            ASSERT_THAT(sim::takeViolations(), IsEmpty()) << call.name << ' ' << variant;
        }
    }
};

TEST_F(Hostile, ArgumentsWithoutAnyHardware)
{
    scripts.library();
    scripts.mapping(kBoxSerialNumber);
    runBasestationScripts();
    runPortScripts();
    scripts.selfTests();
    scripts.handles();
}

TEST_F(Hostile, ArgumentsToMapping)
{
    attachBasestation();
    scripts.library();
    scripts.mapping(kBoxSerialNumber);
}

class HostileOnPlatform : public Hostile, public WithParamInterface<Platform>
{
protected:
    HostileOnPlatform()
    {
        attachBasestation(GetParam());
        plugGen2<Gen2::kr2mOneShank>(port(1));
    }
};

INSTANTIATE_TEST_SUITE_P(On, HostileOnPlatform, ValuesIn(kPlatforms), PrintToStringParamName());

TEST_P(HostileOnPlatform, ArgumentsToAnOpenBasestation)
{
    // Repeated before each export, because the scripts may themselves close what is needed here.
    prepare = [] { ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS); };
    runBasestationScripts();
    scripts.handles();
}

TEST_P(HostileOnPlatform, ArgumentsToAClosedBasestation)
{
    // An earlier call may have opened the basestation again, so it is closed anew before each
    // export.
    prepare = [] { ASSERT_EQ(closeBS(slot), SUCCESS); };
    runBasestationScripts();
    runPortScripts();
    scripts.handles();
}

TEST_P(HostileOnPlatform, ArgumentsToAnEmptyPort)
{
    // The constructor has plugged a headstage, so it must come out first.
    port(1).unplug();
    runPortScripts();
    scripts.selfTests();
}

TEST_P(HostileOnPlatform, ArgumentsToABasestationThatIsGone)
{
    ASSERT_EQ(openProbe(slot, 1, 1), SUCCESS);
    device().unplug();
    // These come first, while the probe is still open as far as the library knows. The later
    // scripts may close it, and nothing here opens it again.
    scripts.probeData();
    scripts.selfTests();
    runPortScripts();
    runBasestationScripts();
    scripts.handles();
}

struct Attachment
{
    const char* name;
    Plug plugInto;
    Platform platform = Platform::usb;
};

// Names the tests of the table, so the names there must be unique and made of letters, digits and
// underscores.
void PrintTo(const Attachment& attachment, std::ostream* stream)
{
    *stream << attachment.name;
}

const Attachment kAttachments[]{
    {"kr1", plugGen1<Gen1::kr1>},
    {"nhp1", plugGen1<Gen1::nhp1>},
    {"nhp1_custom", plugGen1<Gen1::nhp1Custom>},
    {"nhp2", plugGen1<Gen1::nhp2Long>, Platform::pxi},
    {"uhd1", plugGen1<Gen1::uhd1>},
    {"uhd2", plugGen1<Gen1::uhd2>},
    {"uhd3", plugGen1<Gen1::uhd3>},
    {"kr2m_ms", plugGen2<Gen2::kr2mFourShanks>},
    {"kr2m_ss", plugGen2<Gen2::kr2mOneShank>, Platform::pxi},
    {"2b_ms", plugGen2<Gen2::kr2m2bFourShanks>},
    {"2b_ss", plugGen2<Gen2::kr2m2bOneShank>},
    {"2c", plugGen2<Gen2::kr2m2c>, Platform::pxi},
    {"tester", plugTester},
    {"optical", plugOptical},
};

// The body attaches the hardware, since platform and headstage both come from the row.
class HostileOnPort : public Hostile, public WithParamInterface<Attachment>
{};

INSTANTIATE_TEST_SUITE_P(With, HostileOnPort, ValuesIn(kAttachments), PrintToStringParamName());

TEST_P(HostileOnPort, ArgumentsWhileStreaming)
{
    attachBasestation(GetParam().platform);
    GetParam().plugInto(port(1));
    prepare = [this] {
        // Starts a stream only if none is running, so that exports which leave it alone share one.
        // Where the probe cannot be opened, the export is attacked without a stream.
        if (!device().stream.isRunning() && openProbe(slot, 1, 1) == SUCCESS)
            record(0ms);
    };
    runPortScripts();

    // The result is ignored, as not everything in the table need support it.
    init(slot, 1, 1);
    record(10ms);
    // The earlier rounds started with a recording of 0 ms; this one finds 10 ms of simulated time
    // behind it.
    scripts.probeData();
}

} // namespace
} // namespace Karvelonite::test
