#pragma once

#include "sim/headstage/twodock.h"
#include "tests/support/rig.h"

#include <ostream>

namespace Karvelonite::test {

using Gen2Type = sim::Gen2Probe::Type;

/// A kind of probe, and what a user may expect of it.
struct Gen2Model
{
    const char* name;
    Gen2Type type;
    int channels;
    int shanksPerAsic;
    channelreference_t internalReference;
};

inline void PrintTo(const Gen2Model& model, std::ostream* stream)
{
    *stream << model.name;
}

inline constexpr Gen2Model kKr2mMs{"kr2m_probe_ms", Gen2Type::kr2mFourShanks, 384, 4, REF_INT};
inline constexpr Gen2Model kKr2mSs{"kr2m_probe_ss", Gen2Type::kr2mOneShank, 384, 1, REF_INT};
inline constexpr Gen2Model k2bMs{"kr2m_2b_probe_ms", Gen2Type::kr2m2bFourShanks, 384, 4,
                                 REF_INT_ALT};
inline constexpr Gen2Model k2bSs{"kr2m_2b_probe_ss", Gen2Type::kr2m2bOneShank, 384, 1, REF_INT_ALT};
inline constexpr Gen2Model k2c{"kr2m_2c_probe", Gen2Type::kr2m2c, 1536, 1, REF_INT_ALT};

/// One model of each headstage.
inline constexpr std::array kGen2Families{kKr2mMs, k2bMs, k2c};

/// A second-generation headstage on port 1. The second cable of a 2C headstage is in port 2.
class Gen2Rig : public Rig
{
protected:
    /// With a probe in each dock.
    void attach(const Gen2Model& model, Platform platform = Platform::usb)
    {
        attachBasestation(platform);
        board = &sim::TwoDockHeadstage::plugInto(port(1), model.type, &port(2));
        board->dock(2, model.type);
    }

    void start(int dock = 1)
    {
        ASSERT_EQ(openProbe(slot, 1, dock), SUCCESS);
        ASSERT_EQ(init(slot, 1, dock), SUCCESS);
    }

    void upload(int dock = 1) { ASSERT_EQ(writeProbeConfiguration(slot, 1, dock, true), SUCCESS); }

    sim::Gen2Asic& asic(int index = 0, int dock = 1) { return board->probe(dock).asic(index); }

    sim::TwoDockHeadstage* board = nullptr;
};

class EveryGen2Model : public Gen2Rig, public WithParamInterface<Gen2Model>
{
protected:
    EveryGen2Model() { attach(model); }

    const Gen2Model model = GetParam();
};

} // namespace Karvelonite::test
