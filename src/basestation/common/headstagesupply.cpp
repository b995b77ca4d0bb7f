/*
 * Sets a headstage's voltage through a DAC, switches its regulator, and keeps the waits between
 * those steps. setHSLDO reads the old state, programs the DAC before the enable line, waits for
 * power-up or for the new set-point, and measures last. The time of the last switch-off survives
 * between calls, so that the next switch-on waits only for what is left of the second.
 */
#include "basestation/common/headstagesupply.h"

#include "core/numeric.h"
#include "core/wait.h"

#include <algorithm>

namespace Karvelonite {
namespace {

constexpr auto kDischarge = 1s;
constexpr auto kDischargeStep = 100ms;
constexpr auto kPowerUp = 3s;
constexpr auto kSetPointSettling = 200ms;
constexpr double kNoticeableVolts = 0.05;

/// The DAC pulls the regulator down from its highest voltage.
constexpr double kVoltsAtCodeZero = 5.0;
constexpr double kVoltsPerCode = 5.75e-5;

std::uint16_t codeOf(double volts)
{
    // A higher voltage means a lower code: 4.5 V gives 0.5 / 5.75e-5 = 8695.65, cut to 8695. The
    // clamp must come before the cast, since converting a double outside the 16-bit range is
    // undefined.
    return static_cast<std::uint16_t>(
        std::clamp((kVoltsAtCodeZero - volts) / kVoltsPerCode, 0.0, 65535.0));
}

} // namespace

void checkHeadstageVoltage(double volts, double lowest, double highest, const Origin& origin)
{
    if (!inRange(volts, lowest, highest))
        origin.fail(PARAMETER_INVALID, "Headstage voltage out of bounds: ", volts, " is not in [",
                    lowest, ", ", highest, "]");
}

void SupplyTiming::awaitDischarge() const
{
    // Without a noted switch-off there is no wait. The steps can overshoot the second by about 100
    // ms.
    while (m_switchedOff && platform::now() - *m_switchedOff < kDischarge)
        sleep_ms(kDischargeStep);
}

void SupplyTiming::awaitPowerUp()
{
    sleep_ms(kPowerUp);
}

void SupplyTiming::awaitSetPoint(double volts, double previousVolts)
{
    if (!float_equal_tol(volts, previousVolts, kNoticeableVolts))
        sleep_ms(kSetPointSettling);
}

double HeadstageRegulator::setHSLDO(double volts, bool enable)
{
    m_origin.trace("Port", m_portNumber, enable ? " enable" : " disable", " HS LDO (", volts, "V)",
                   m_lineEnd);
    const bool wasOn = isEnabled();
    // Has to be read before writeCode, or the new set-point would be compared with itself and
    // never waited for.
    const double previous = setPoint();

    // Only a real transition is noted, so disabling a supply that is already off does not restart
    // the second.
    if (wasOn && !enable)
        m_timing.noteSwitchOff();
    if (!wasOn && enable) {
        m_timing.awaitDischarge();
        // If a later step throws, the flag stays set, and a retry that finds the line already
        // enabled still waits the full 3 s.
        m_poweringUp = volts > 0;
    }

    if (volts > 0)
        writeCode(codeOf(volts));
    setEnabled(enable);

    if (enable && m_poweringUp)
        SupplyTiming::awaitPowerUp();
    else if (enable)
        SupplyTiming::awaitSetPoint(volts, previous);
    m_poweringUp = false;

    const double measured = measure();
    m_origin.trace("HS", m_portNumber, " readback: ", measured, "V.");
    return measured;
}

void HeadstageRegulator::switchOffRegardless() noexcept
{
    restoreWithRetries(m_origin, "Could not switch the headstage supply off", [this] {
        m_timing.noteSwitchOff();
        setEnabled(false);
    });
}

double HeadstageRegulator::setPoint()
{
    return kVoltsAtCodeZero - readCode() * kVoltsPerCode;
}

} // namespace Karvelonite
