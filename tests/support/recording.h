#pragma once

#include "sim/headstage/twodock.h"
#include "sim/probe/gen1probe.h"
#include "tests/support/rig.h"

#include <functional>
#include <map>
#include <ostream>

namespace Karvelonite::test {

/// A basestation, with probes in all the docks of one headstage.
struct Equipment
{
    const char* name;
    Platform platform;
    /// Nothing for a first-generation probe.
    std::optional<sim::Gen2Probe::Type> gen2Type;
    int docks;
};

inline void PrintTo(const Equipment& equipment, std::ostream* stream)
{
    *stream << equipment.name;
}

/// A whole recording, from finding the basestation to unmapping it, on hardware that has just been
/// switched on. It brings its own simulated computer, so that one test can make many in turn.
class WholeRecording final : public Rig
{
public:
    struct Step
    {
        std::string name;
        std::function<KR_ErrorCode()> run;
    };

    /// What the hardware is set to, by subject.
    using Settings = std::map<std::string, std::vector<int>>;

    explicit WholeRecording(const Equipment& equipment);

    /// Each can be repeated after a failure. The one that reads checks the samples.
    const std::vector<Step>& steps() const { return m_steps; }
    /// As they were at the latest reading, if there has been one since the last call.
    std::optional<Settings> takeSettings() { return std::exchange(m_settings, std::nullopt); }

    sim::Faults& faults() { return computer.faults; }
    std::string lastError() const { return log.lastError(); }
    /// Lets go of the basestation, in whatever state it is.
    void abandon();

private:
    void TestBody() override {}

    void addProbeSteps(int dock);
    KR_ErrorCode map();
    KR_ErrorCode configure(int dock) const;
    KR_ErrorCode read();
    std::vector<sim::Feed> feedsOf(int dock) const;
    Settings settings();

    Equipment m_equipment;
    sim::Gen1Probe* m_gen1 = nullptr;
    sim::TwoDockHeadstage* m_gen2 = nullptr;
    std::vector<Step> m_steps;
    std::optional<Settings> m_settings;
};

/// Whether the next `count` packets of a probe's stream are those of `signal` from `first` on.
AssertionResult delivers(int slot, int dock, int source, const sim::Signal& signal, int first,
                         int count);

} // namespace Karvelonite::test
