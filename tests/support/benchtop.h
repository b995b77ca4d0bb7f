#pragma once

#include "KarvelonAPI.h"
#include "sim/basestation/usbbox.h"
#include "sim/drivers/computer.h"
#include "tests/support/drivers.h"

namespace Karvelonite::test {

/// A USB box in a slot, for the programs that are not tests: benchmarks and
/// fuzzers. There is one at a time.
class Benchtop
{
    sim::Computer m_computer;
    SimulatedDrivers m_drivers;

public:
    static constexpr int kSlot = 2;

    Benchtop() { mapBS(1234, kSlot); }
    ~Benchtop()
    {
        closeBS(kSlot);
        unmapBS(kSlot);
    }

    sim::UsbBox& box = m_computer.attach<sim::UsbBox>("1234");
};

} // namespace Karvelonite::test
