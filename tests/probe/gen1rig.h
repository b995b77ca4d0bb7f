/*
 * Shared fixtures for tests of first-generation probes, with a table of the kinds and what sets
 * them apart. plugProbe puts a simulated probe on the port, openNew also opens it, and call() and
 * commit() then drive it through the API while hardware() and asic() show the simulated side.
 */
#pragma once

#include "sim/headstage/singledock.h"
#include "sim/probe/gen1probe.h"
#include "tests/support/rig.h"

namespace Karvelonite::test {

using Gen1Type = sim::Gen1Probe::Type;

/// What an application knows about one kind of first-generation probe.
struct Gen1Kind
{
    Gen1Type type;
    const char* name;
    // The name that several of the probe's log lines start with. Kinds can share it.
    const char* logName;
    int channels;
    int electrodes;
    bool hasBanks;
    /// Behind channels 0 and 127.
    std::array<int, 2> asicChannels = {0, 127};
};

// Gives the parameterised tests their readable names, such as kr1, through PrintToStringParamName.
inline void PrintTo(const Gen1Kind& kind, std::ostream* stream)
{
    *stream << kind.name;
}

inline constexpr std::array<Gen1Kind, 8> kGen1Kinds{{
    {Gen1Type::kr1, "kr1", "kr1_probe", 384, 960, true},
    {Gen1Type::nhp1, "nhp1", "nhp1_probe_base", 128, 960, true, {5, 121}},
    {Gen1Type::nhp1Custom, "nhp1Custom", "nhp1_probe_base", 384, 960, false},
    {Gen1Type::nhp2Medium, "nhp2Medium", "nhp2_probe", 384, 2496, true},
    {Gen1Type::nhp2Long, "nhp2Long", "nhp2_probe", 384, 4416, true},
    {Gen1Type::uhd1, "uhd1", "uhd1_probe", 384, 384, false},
    {Gen1Type::uhd2, "uhd2", "uhd2_probe", 384, 384, false},
    {Gen1Type::uhd3, "uhd3", "uhd3_probe", 384, 384, false},
}};

/// A first-generation probe on port 2.
class Gen1Rig : public Rig
{
protected:
    static constexpr int kPort = 2;

    /// Calls an export for the probe.
    template <typename Export, typename... Arguments>
    static KR_ErrorCode call(Export function, Arguments... arguments)
    {
        return function(slot, kPort, 1, arguments...);
    }

    /// Takes the place of the probe that was there.
    void plugProbe(Gen1Type type, Platform platform = Platform::usb)
    {
        // The basestation is attached on the first call only. Later calls close the port and reuse
        // it, so their `platform` has no effect.
        if (m_probe)
            ASSERT_EQ(closePort(slot, kPort), SUCCESS);
        else
            attachBasestation(platform);
        // Replaces the pointer, so references taken earlier through asic() or hardware() do not
        // follow to the new probe.
        m_probe = &sim::Gen1Probe::plugInto(port(kPort), type);
    }

    void openNew(Gen1Type type, Platform platform = Platform::usb)
    {
        plugProbe(type, platform);
        ASSERT_EQ(call(openProbe), SUCCESS);
    }

    void commit() { ASSERT_EQ(call(writeProbeConfiguration, false), SUCCESS); }

    sim::Gen1Probe& hardware() { return *m_probe; }
    sim::Gen1Asic& asic() { return m_probe->asic; }
    sim::SingleDockHeadstage& board()
    {
        // Throws std::bad_cast if the headstage is of another type.
        return dynamic_cast<sim::SingleDockHeadstage&>(*port(kPort).headstage());
    }

private:
    sim::Gen1Probe* m_probe = nullptr;
};

/// Starts with an open probe of each kind.
class EveryGen1Kind : public Gen1Rig, public WithParamInterface<Gen1Kind>
{
protected:
    // `kind` has its initialiser in the class and is therefore set before this body runs.
    EveryGen1Kind() { openNew(kind.type); }

    bool is(Gen1Type type) const { return kind.type == type; }

    const Gen1Kind& kind = GetParam();
};

} // namespace Karvelonite::test
