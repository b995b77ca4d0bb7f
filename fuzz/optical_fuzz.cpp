/*
 * Feeds each fuzz input as text to the header reader and then the optical reader, and afterwards
 * reads back the currents of every switch for both wavelengths. The controller sits on a stub bus,
 * so no hardware is needed.
 */
#include "core/calibration.h"
#include "core/numeric.h"
#include "headstage/opto/opticalcalibration.h"
#include "headstage/opto/switchcontroller.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

// An optical calibration file is read or refused with a code of ours, and whatever it says, no
// switch is left with a current that the DACs cannot give.

namespace {

using namespace Karvelonite;

// Acknowledges every address and reports full transfers, so no bus failure cuts a run short; block
// reads leave the buffer untouched.
class AgreeableBus final : public i2cbus
{
    void reset() override {}
    bool detectDevice(std::uint8_t) override { return true; }
    std::uint8_t Read(std::uint8_t, std::uint8_t) override { return 0; }
    std::size_t Read(std::uint8_t, std::uint8_t, Bytes data) override { return data.size(); }
    void Write(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    std::size_t Write(std::uint8_t, std::uint8_t, ConstBytes data) override { return data.size(); }
    void setClockSpeed(std::uint32_t) override {}
    std::uint32_t getClockSpeed() override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::cout.setstate(std::ios::badbit);

    // Built anew for each input, so no current carries over from an earlier one.
    opto_SwitchController switches{std::make_shared<AgreeableBus>()};
    // Routes are selected before loading, so that new currents also reach a live path.
    switches.SelectEmissionSite(blue450nm, 5);
    switches.SelectEmissionSite(red638nm, 13);

    std::istringstream file{std::string{data, data + size}};
    tolerate([&] {
        readCalibrationHeader(file);
        readOpticalCalibration(file, switches);
    });

    for (const wavelength_t wavelength : {blue450nm, red638nm}) {
        for (int index = 0; index < OptoPathConfiguration::kSwitches; ++index) {
            const auto [on, off] = switches.getOpticalSwitchCalibration(wavelength, index);
            // A current of 13 mA, say, aborts, which libFuzzer reports as a crash.
            if (!inRange(on, 0, 12.5) || !inRange(off, 0, 12.5))
                std::abort();
        }
    }
    return 0;
}
