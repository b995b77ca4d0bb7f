#pragma once

namespace Karvelonite::test {

/// While it exists, the library's driver calls go to the current sim::Computer.
class SimulatedDrivers
{
public:
    SimulatedDrivers();
    SimulatedDrivers(const SimulatedDrivers&) = delete;
    SimulatedDrivers& operator=(const SimulatedDrivers&) = delete;
    ~SimulatedDrivers();
};

} // namespace Karvelonite::test
