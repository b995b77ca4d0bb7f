#pragma once

#include "device/basestation.h"

#include <optional>
#include <string_view>

namespace Karvelonite {

/// The registers from which a port corrects each channel's samples. Which of them a channel has
/// follows from the port's decoder; a decoder without any ignores both calls.
class ChannelCalibration
{
public:
    /// Refusals are logged as `className`'s. With `hasKRxFunctions`, those of the second generation
    /// come from its SetKRxChannelCalibration and GetKRxChannelCalibration.
    ChannelCalibration(basestation& station, std::string_view className, bool hasKRxFunctions)
        : m_station(station), m_className(className), m_hasKRxFunctions(hasKRxFunctions)
    {}

    /// An offset or a threshold loses its fraction. A value that the register cannot hold (see
    /// holdsCalibration) is refused with PARAMETER_INVALID, and the register keeps what it had.
    void set(const ChannelAddress& address, CalibrationType type, double value) const;
    std::optional<double> get(const ChannelAddress& address, CalibrationType type) const;

private:
    /// A channel's field, and the function that speaks of it in log lines.
    struct Target
    {
        Field field;
        Origin origin;
    };

    std::optional<Target> locate(const ChannelAddress& address, CalibrationType type,
                                 std::string_view function, std::string_view krxFunction) const;

    basestation& m_station;
    std::string_view m_className;
    bool m_hasKRxFunctions;
};

} // namespace Karvelonite
