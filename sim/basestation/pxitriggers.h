#pragma once

#include "sim/core/registers.h"
#include "sim/stream/datastream.h"

#include <array>

namespace sim {

/// The trigger switch matrix of a PXIe carrier, with the carrier's control register. An edge on an
/// input that is connected to the acquisition trigger triggers the stream. The sync clock has a
/// level but makes no such edges.
class PxiTriggers
{
public:
    /// `onControl` follows each write of the control register.
    PxiTriggers(RegisterMap& registers, DataStream& stream, std::function<void()> onControl);

    /// What the world outside does.
    void driveSma(bool level);
    void driveBackplane(int line, bool level);

    /// What the card puts out. The SMA has no level of its own while it is an input.
    std::optional<bool> smaOutput() const;
    bool backplaneOutput(int line) const;
    bool statusBit() const;

    bool streaming() const;
    std::uint32_t syncHalfPeriodMs() const { return m_syncHalfPeriodMs; }

private:
    std::uint32_t inputs() const;
    std::uint32_t ownInputs() const;
    void noteEdges();

    DataStream& m_stream;
    std::uint32_t m_control = 0;
    std::uint32_t m_syncHalfPeriodMs = 0;
    /// For each output in the order of the registers, a set bit for each connected input.
    std::array<std::uint32_t, 11> m_connected{};

    bool m_sma = false;
    bool m_softwareTrigger = false;
    std::uint32_t m_backplane = 0;
    std::uint32_t m_lastInputs = 0;
};

} // namespace sim
