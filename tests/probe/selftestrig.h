/*
 * Gives the self-test suites a simulated probe of either generation behind one interface. A kind
 * names the simulated type, the platform and the class name expected in the log; plugProbe() turns
 * it into hardware and sets either gen1 or gen2. The helpers choose by whether gen1 is set, so
 * they work only after plugProbe(). SelfTestTable does the plugging itself from the row of a
 * parameterised test.
 */
#pragma once

#include "sim/headstage/twodock.h"
#include "sim/probe/gen1probe.h"
#include "tests/support/rig.h"

#include <numeric>
#include <variant>

namespace Karvelonite::test {

using Gen1Type = sim::Gen1Probe::Type;
using Gen2Type = sim::Gen2Probe::Type;

struct ProbeKind
{
    const char* name;
    std::variant<Gen1Type, Gen2Type> type;
    std::string family; ///< the class that its self-tests log under
    Platform platform = Platform::usb;

    // Test names are made from this output, so a name needs to be unique in its table and free of
    // punctuation.
    friend void PrintTo(const ProbeKind& kind, std::ostream* stream) { *stream << kind.name; }
};

namespace kind {
inline const ProbeKind kr1{"kr1", Gen1Type::kr1, "kr1_probe"};
inline const ProbeKind nhp1{"nhp1", Gen1Type::nhp1, "nhp1_probe_base"};
inline const ProbeKind nhp1Custom{"nhp1Custom", Gen1Type::nhp1Custom, "nhp1_probe_base"};
inline const ProbeKind nhp2{"nhp2", Gen1Type::nhp2Long, "nhp2_probe"};
// A few kinds sit on the PXI card instead of the default box, so that one table exercises both
// platforms.
inline const ProbeKind uhd1{"uhd1", Gen1Type::uhd1, "uhd1_probe", Platform::pxi};
inline const ProbeKind uhd2{"uhd2", Gen1Type::uhd2, "uhd2_probe"};
inline const ProbeKind uhd3{"uhd3", Gen1Type::uhd3, "uhd3_probe"};
inline const ProbeKind kr2mMs{"kr2mMs", Gen2Type::kr2mFourShanks, "kr2m_probe"};
inline const ProbeKind kr2mSs{"kr2mSs", Gen2Type::kr2mOneShank, "kr2m_probe", Platform::pxi};
inline const ProbeKind kr2m2bMs{"kr2m2bMs", Gen2Type::kr2m2bFourShanks, "kr2m_2b_probe"};
inline const ProbeKind kr2m2bSs{"kr2m2bSs", Gen2Type::kr2m2bOneShank, "kr2m_2b_probe",
                                Platform::pxi};
inline const ProbeKind kr2m2c{"kr2m2c", Gen2Type::kr2m2c, "kr2m_2c_probe"};
} // namespace kind

/// A probe of either generation on port 1, dock 1. Faults go into its last ASIC.
class SelfTestRig : public Rig
{
protected:
    // Call it once per test: it never resets the other pointer, and the helpers look at gen1
    // first.
    void plugProbe(const ProbeKind& kind)
    {
        attachBasestation(kind.platform);
        // Of each half second that the tests wait, skip whole periods of the signal. What is left
        // still overflows the queues.
        device().stream.longestBurst = 15'000 - 11 * sim::Signal::kPeriod;
        if (const auto* type = std::get_if<Gen1Type>(&kind.type))
            gen1 = &sim::Gen1Probe::plugInto(port(1), *type);
        else
            gen2 =
                &sim::TwoDockHeadstage::plugInto(port(1), std::get<Gen2Type>(kind.type), &port(2))
                     .probe(1);
    }

    static KR_ErrorCode run(KR_ErrorCode (*selfTest)(int, int, int))
    {
        return selfTest(slot, 1, 1);
    }

    // Second-generation probes only: gen2 is null for the others.
    sim::Gen2Asic& lastBase() { return gen2->asic(gen2->asicCount() - 1); }
    sim::RegisterChip& asic()
    {
        // The two ASIC types have no common type of their own, so one branch must be cast to the
        // base for the conditional to compile.
        return gen1 ? static_cast<sim::RegisterChip&>(gen1->asic) : lastBase();
    }
    std::vector<int>& flatChannels() { return gen1 ? gen1->flatChannels : lastBase().flatChannels; }
    void cutDataLines() { (gen1 ? gen1->mute : lastBase().mute) = true; }

    bool isRecordingMode() { return asic().peek(0) == 0x40 && asic().peek(2) == 0; }

    static std::vector<int> numbers(int first, int count)
    {
        std::vector<int> range(count);
        std::iota(range.begin(), range.end(), first);
        return range;
    }

    sim::Gen1Probe* gen1 = nullptr;
    sim::Gen2Probe* gen2 = nullptr;
};

/// For a table whose rows each name a `kind`.
template <typename Row>
class SelfTestTable : public SelfTestRig, public WithParamInterface<Row>
{
protected:
    // The member row is initialised before this body runs, so its kind can be used here.
    SelfTestTable() { plugProbe(row.kind); }

    const Row& row = WithParamInterface<Row>::GetParam();
};

/// The base of such rows.
struct ProbeRow
{
    ProbeKind kind;

    // Derived rows convert to this base, so their tests are named after the kind as well.
    friend std::ostream& operator<<(std::ostream& stream, const ProbeRow& row)
    {
        return stream << row.kind.name;
    }
};

} // namespace Karvelonite::test
