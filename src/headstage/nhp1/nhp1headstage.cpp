/*
 * Sets up the nhp1 headstages with their voltage and LED settings, and makes the flex that fits
 * each of them.
 */
#include "headstage/nhp1/nhp1headstage.h"

#include "headstage/nhp1/nhp1flex.h"

namespace Karvelonite {

// Two timeouts of the LED are logged as errors before a retry; the third is thrown with no message
// of its own.
nhp1_headstage::nhp1_headstage(const HeadstageInfo& info)
    : gen1headstage(info, {.className = "nhp1_headstage",
                           .supplyVolts = 4.15,
                           .ledAttempts = 3,
                           .ledRetryLevel = LogLevel::error,
                           .reportsLEDTimeout = false})
{}

std::unique_ptr<flex> nhp1_headstage::TryCreateFlex(int dock)
{
    return nhp1_flex::TryCreate(*this, dock);
}

std::unique_ptr<flex> nhp1_custom_headstage::TryCreateFlex(int dock)
{
    return nhp1_custom_flex::TryCreate(*this, dock);
}

} // namespace Karvelonite
