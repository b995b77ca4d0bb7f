#include "api/walk.h"
#include "sim/headstage/twodock.h"
#include "tests/support/benchtop.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

// The rows of a second-generation gain file, through the reader that applies them one by one and
// the one that collects them first. A write outside the calibration tables aborts the simulator.

namespace {

using namespace Karvelonite;

constexpr int kSlot = test::Benchtop::kSlot;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cout.setstate(std::ios::badbit);
    sim::abortOnViolation();

    static test::Benchtop benchtop;
    sim::TwoDockHeadstage::plugInto(benchtop.box.port(1), sim::Gen2Probe::Type::kr2mFourShanks);
    sim::TwoDockHeadstage::plugInto(benchtop.box.port(2), sim::Gen2Probe::Type::kr2m2c);

    if (openProbe(kSlot, 1, 1) != SUCCESS || openProbe(kSlot, 2, 1) != SUCCESS)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const int port : {1, 2}) {
        std::istringstream rows{std::string{data, data + size}};
        tolerate([&] { probeAt(kSlot, port, 1).readGainCalibration(rows, {}); });
    }
    return 0;
}
