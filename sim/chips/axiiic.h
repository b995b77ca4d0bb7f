#pragma once

#include "sim/chips/i2c.h"
#include "sim/core/registers.h"

#include <deque>
#include <vector>

namespace sim {

/// The AXI IIC controller of an FPGA, as master of one segment. Commands take no time. When an
/// address is not acknowledged it releases the bus and drops the commands up to the next START.
///
///     registers.map(0x8001'0000, AxiIic::kBytes, controller);
class AxiIic final : public RegisterBlock
{
public:
    static constexpr std::uint32_t kBytes = 0x200;

    explicit AxiIic(I2cSegment& segment) : m_segment(segment) {}

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;
    void writeBytes(std::uint32_t offset, ConstBytes data, bool fifo) override;

private:
    void execute(std::uint32_t command);
    void start(std::uint8_t addressByte);
    void receive(std::uint32_t command);
    void endMessage();
    std::uint32_t status() const;

    I2cSegment& m_segment;
    bool m_enabled = false;
    I2cDevice* m_device = nullptr; ///< the one that holds the bus
    bool m_reading = false;
    std::vector<std::uint8_t> m_message;
    std::deque<std::uint8_t> m_received;
};

} // namespace sim
