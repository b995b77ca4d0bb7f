#pragma once

namespace Karvelonite {

class platform_USB;

/// Makes every USB box, headstage and probe known: the one place that lists them all.
void registerAllDrivers(platform_USB& usb);

/// Frees the lists of headstages and probes, until the next registerAllDrivers().
void forgetAllDrivers() noexcept;

} // namespace Karvelonite
