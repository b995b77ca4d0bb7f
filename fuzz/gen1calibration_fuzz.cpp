#include "api/walk.h"
#include "device/registries.h"
#include "probe/gen1/kr1probe.h"
#include "probe/gen1/nhp1probe.h"
#include "probe/gen1/nhp2probe.h"
#include "probe/gen1/uhd1probe.h"
#include "probe/gen1/uhd2probe.h"
#include "probe/gen1/uhd3probe.h"
#include "sim/probe/gen1probe.h"
#include "tests/support/benchtop.h"

#include <iostream>
#include <sstream>

// The rows of a first-generation ADC or gain file: they are applied or refused with a code of ours.
// The first byte chooses the kind of probe.

namespace Karvelonite {
namespace {

constexpr std::array kProbes{
    makeProbe<kr1_probe>,         makeProbe<nhp1_probe>,        makeProbe<nhp1_custom_probe>,
    makeProbe<nhp2_probe_KR7535>, makeProbe<nhp2_probe_KR7595>, makeProbe<uhd1_probe>,
    makeProbe<uhd2_probe>,        makeProbe<uhd3_probe>,
};

/// On a port whose decoder is set, so that the corrections go all the way to the registers.
flex& openDock()
{
    constexpr int kSlot = test::Benchtop::kSlot;
    sim::abortOnViolation();
    static test::Benchtop benchtop;
    sim::Gen1Probe::plugInto(benchtop.box.port(1));
    probeAt(kSlot, 1, 1).open();
    return flexAt(kSlot, 1, 1);
}

} // namespace
} // namespace Karvelonite

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Karvelonite;
    std::cout.setstate(std::ios::badbit);
    static flex& dock = openDock();
    if (size == 0)
        return 0;

    const std::unique_ptr<probe> target = kProbes[data[0] % kProbes.size()](dock);
    tolerate([&] { target->BindElectrode(0, {.shank = 0, .banks = BANK_A}); });
    for (const auto reader : {&probe::readADCCalibration, &probe::readGainCalibration}) {
        std::istringstream rows{std::string{data + 1, data + size}};
        tolerate([&] { (*target.*reader)(rows, {}); });
    }
    return 0;
}
