/*
 * Reads a calibration in the fixed order of its pieces and passes each on to the switch
 * controller: first the attenuations for 450 nm, then those for 638 nm, then the rows of switch
 * currents.
 */
#include "headstage/opto/opticalcalibration.h"

#include "core/calibration.h"
#include "headstage/opto/switchcontroller.h"

namespace Karvelonite {
namespace {

constexpr Origin kReader{"setOpticalCalibration"};

OptoPathConfiguration::Attenuations readAttenuations(std::istream& body, const char* path)
{
    OptoPathConfiguration::Attenuations factors{};
    if (!readCalibrationFields(body, factors))
        kReader.fail(CSV_READ_ERROR,
                     "Error reading emission site attenuation factors for optical path ", path);
    return factors;
}

} // namespace

void readOpticalCalibration(std::istream& body, opto_SwitchController& switches)
{
    switches.setAttenuation(blue450nm, readAttenuations(body, "450nm"));
    switches.setAttenuation(red638nm, readAttenuations(body, "638nm"));

    int path = 0;
    int switchIndex = 0;
    SwitchCalibration currents;
    // A row holds path, switch, off current and on current; off comes first, though
    // SwitchCalibration declares on first.
    while (readCalibrationRow(body, kReader, path, switchIndex, currents.off, currents.on)) {
        // Checked before the cast, so a bad path is reported as a CSV error; the switch index is
        // left to setCalibration() to check.
        if (path != blue450nm && path != red638nm)
            kReader.fail(CSV_READ_ERROR, "Unknown wavelength path index ", path);
        switches.setCalibration(static_cast<wavelength_t>(path), switchIndex, currents);
    }
}

} // namespace Karvelonite
