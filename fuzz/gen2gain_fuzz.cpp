#include "api/walk.h"
#include "sim/basestation/usbbox.h"
#include "sim/drivers/computer.h"
#include "sim/headstage/twodock.h"
#include "tests/support/drivers.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

// The rows of a second-generation gain file, through the reader that applies them one by one and
// the one that collects them first. A write outside the calibration tables aborts the simulator.

namespace {

using namespace Karvelonite;

constexpr int kSlot = 0;
constexpr int kSerialNumber = 1234;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cout.setstate(std::ios::badbit);
    sim::abortOnViolation();

    // Never destroyed: the library uses them until the process ends.
    static auto* const computer = new sim::Computer;
    [[maybe_unused]] static auto* const drivers = new test::SimulatedDrivers;
    auto& box = computer->attach<sim::UsbBox>(std::to_string(kSerialNumber));
    sim::TwoDockHeadstage::plugInto(box.port(1), sim::Gen2Probe::Type::kr2mFourShanks);
    sim::TwoDockHeadstage::plugInto(box.port(2), sim::Gen2Probe::Type::kr2m2c);

    if (mapBS(kSerialNumber, kSlot) != SUCCESS || openProbe(kSlot, 1, 1) != SUCCESS ||
        openProbe(kSlot, 2, 1) != SUCCESS)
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
