#pragma once

#include "bus/adc128d818.h"
#include "core/log.h"

#include <chrono>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Karvelonite {

/// How often a chip on a basestation's own bus is addressed before it counts as missing.
constexpr int kPeripheralRetries = 5;

/// Passes `found` on, after an error line if the chip is missing.
bool reportPresence(bool found, std::string_view chip, std::uint8_t address, const Origin& origin);

/// One measured voltage of a board.
struct AdcMonitorChannel
{
    const char* name;
    std::size_t adc; ///< index among the board's monitor chips
    std::uint32_t channel;
    double scale; ///< of the divider in front of the pin
};

/// The ADCs that watch a board's supplies and cables. Every reading is a fresh transfer.
class MonitorBank
{
public:
    MonitorBank(const std::shared_ptr<i2cbus>& bus, std::span<const std::uint8_t> addresses);

    /// Whether all chips answer. Each one that does not is logged.
    bool detect(const Origin& origin) const;
    void start() const;

    /// In volts. A missing chip fails with TIMEOUT.
    double read(const AdcMonitorChannel& monitor) const;
    /// The same, with nothing and no error line for a missing chip.
    std::optional<double> tryRead(const AdcMonitorChannel& monitor) const;

    /// Gives the main supply half a second to exceed `volts`, and answers the reading that did.
    std::optional<double> awaitMainSupply(const AdcMonitorChannel& monitor, double volts) const;

private:
    std::vector<drv_adc128d818> m_chips;
};

} // namespace Karvelonite
