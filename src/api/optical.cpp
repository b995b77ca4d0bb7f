/*
 * Exports the light switches of an optical headstage: choosing an emission site per wavelength,
 * and the currents that work the switches. Every call reaches the switch controller through
 * switchesAt, which fails unless the headstage is an opto_headstage. Calibration comes either from
 * a file, with setOpticalCalibration, or one switch at a time, with setOpticalSwitchCalibration.
 */
#include "api/walk.h"
#include "core/calibration.h"
#include "headstage/opto/opticalcalibration.h"
#include "headstage/opto/optoheadstage.h"

#include <fstream>

// The optical headstage has one dock, so none of these calls looks at the dock number.

namespace Karvelonite {
namespace {

// `caller` has no default here, so the helper in between has to pass on the place that it was
// given.
opto_headstage& AssertOPTOHS(int slot, int port, const Origin& caller)
{
    return supportedOn<opto_headstage>(headstageAt(slot, port), Origin{"AssertOPTOHS"}, caller,
                                       "OPTO Headstage.");
}

// The location defaults to that of the call, and is handed on so that an unsuitable headstage is
// reported there and not here.
opto_SwitchController& switchesAt(int slot, int port,
                                  const Origin& caller = Origin{std::source_location::current()})
{
    return AssertOPTOHS(slot, port, caller).switches();
}

} // namespace

KR_ErrorCode setOpticalCalibration(int slot, int port, int, const char* fileName)
{
    return guarded([&] {
        // Passed as the expected serial number, so the file is not tied to one headstage.
        constexpr std::uint64_t kAnySerialNumber = 0;
        // Fetched before the file is opened, so a wrong headstage is reported first and the file
        // is left alone.
        opto_SwitchController& switches = switchesAt(slot, port);
        std::ifstream file;
        // Leaves the stream behind the header, where readOpticalCalibration carries on.
        openCalibrationHeader(file, required(fileName, "fileName"), kAnySerialNumber);
        readOpticalCalibration(file, switches);
    });
}

KR_ErrorCode setEmissionSite(int slot, int port, int, wavelength_t wavelength, int site)
{
    return guarded([&] { switchesAt(slot, port).SelectEmissionSite(wavelength, site); });
}

KR_ErrorCode getEmissionSite(int slot, int port, int, wavelength_t wavelength, int* site)
{
    return answered(site, [&] { return switchesAt(slot, port).getEmissionSite(wavelength); });
}

KR_ErrorCode disableEmissionPath(int slot, int port, int, wavelength_t wavelength)
{
    // Acts on the whole path of a wavelength, so it takes no site.
    return guarded([&] { switchesAt(slot, port).DisablePath(wavelength); });
}

KR_ErrorCode getEmissionSiteAttenuation(int slot, int port, int, wavelength_t wavelength, int site,
                                        double* attenuation)
{
    return answered(attenuation, [&] {
        return switchesAt(slot, port).getEmissionSiteAttenuation(wavelength, site);
    });
}

KR_ErrorCode setOpticalSwitchCalibration(int slot, int port, int, wavelength_t wavelength,
                                         int switchIndex, double onMilliamps, double offMilliamps)
{
    return guarded([&] {
        // The braces fill a SwitchCalibration by position: the on current first, then the off
        // current.
        switchesAt(slot, port).setCalibration(wavelength, switchIndex, {onMilliamps, offMilliamps});
    });
}

KR_ErrorCode getOpticalSwitchCalibration(int slot, int port, int, wavelength_t wavelength,
                                         int switchIndex, double* onMilliamps, double* offMilliamps)
{
    return guarded([&] {
        // Both currents come from one query, and either output may be null.
        const SwitchCalibration currents =
            switchesAt(slot, port).getOpticalSwitchCalibration(wavelength, switchIndex);
        deliver(onMilliamps, currents.on);
        deliver(offMilliamps, currents.off);
    });
}

} // namespace Karvelonite
