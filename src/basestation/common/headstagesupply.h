#pragma once

#include "core/log.h"
#include "platform/clock.h"

#include <optional>
#include <string_view>

namespace Karvelonite {

constexpr double kDefaultHeadstageVolts = 4.5;

/// Any voltage whose integer part is -1 asks for the default.
constexpr bool asksForDefaultVoltage(double volts)
{
    return volts > -2 && volts <= -1;
}

/// Refuses a voltage outside `lowest` to `highest`, and NaN.
void checkHeadstageVoltage(double volts, double lowest, double highest, const Origin& origin);

/// The waits that every headstage supply needs.
class SupplyTiming
{
public:
    void noteSwitchOff() { m_switchedOff = platform::now(); }
    /// A headstage resets cleanly only after a second without power.
    void awaitDischarge() const;
    static void awaitPowerUp();
    /// Waits only if the set-point has moved noticeably.
    static void awaitSetPoint(double volts, double previousVolts);

private:
    std::optional<platform::TimePoint> m_switchedOff;
};

/// The regulator that powers the headstage of one port, set by a 16-bit DAC. A board states how
/// it reaches the DAC, the enable line and the monitor.
class HeadstageRegulator
{
public:
    HeadstageRegulator(const HeadstageRegulator&) = delete;
    HeadstageRegulator& operator=(const HeadstageRegulator&) = delete;

    /// Returns the measured voltage once it has settled. `volts` of 0 or less keep the set-point.
    double setHSLDO(double volts, bool enable);
    /// For an open or a close that has failed: nobody would close the port again to switch it off.
    void switchOffRegardless() noexcept;

    /// What the DAC is set to, in volts.
    double setPoint();

protected:
    /// `origin` logs the switching, in a line that closes with `lineEnd`.
    HeadstageRegulator(int portNumber, const Origin& origin, std::string_view lineEnd)
        : m_portNumber(portNumber), m_origin(origin), m_lineEnd(lineEnd)
    {}
    ~HeadstageRegulator() = default;

    virtual bool isEnabled() = 0;
    virtual void setEnabled(bool enable) = 0;
    virtual std::uint32_t readCode() = 0;
    virtual void writeCode(std::uint16_t code) = 0;
    virtual double measure() = 0;

private:
    int m_portNumber;
    Origin m_origin;
    std::string_view m_lineEnd;
    SupplyTiming m_timing;
    bool m_poweringUp = false; ///< outlasts a switch-on that fails before its wait
};

} // namespace Karvelonite
