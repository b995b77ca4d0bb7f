#pragma once

#include "sim/chips/norflash.h"

#include <deque>

namespace sim {

/// The AXI Quad SPI core of an FPGA, from its control register on. Transfers take no time.
class AxiQspi final : public RegisterBlock
{
public:
    static constexpr std::uint32_t kBytes = 0x14;

    explicit AxiQspi(NorFlash& flash) : m_flash(flash) {}

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;

private:
    void send(std::uint32_t word);

    NorFlash& m_flash;
    std::uint32_t m_control = 0;
    std::deque<std::uint32_t> m_received;
};

/// The QSPI controller of the carrier's processor. A write to its word register always clocks four
/// bytes. Transfers take no time.
class ProcessorQspi final : public RegisterBlock
{
public:
    static constexpr std::uint32_t kBytes = 0x100;

    explicit ProcessorQspi(NorFlash& flash) : m_flash(flash) {}

    std::uint32_t read(std::uint32_t offset) override;
    void write(std::uint32_t offset, std::uint32_t value) override;

private:
    void configure(std::uint32_t value);
    void send(std::uint32_t word, int bytes);

    NorFlash& m_flash;
    bool m_configured = false;
    bool m_enabled = false;
    std::deque<std::uint32_t> m_received;
};

} // namespace sim
