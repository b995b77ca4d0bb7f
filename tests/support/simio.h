#pragma once

#include "core/error.h"
#include "sim/core/registers.h"
#include "transport/regio.h"

namespace Karvelonite::test {

/// Register access straight into a simulated register map, for the drivers above the transports.
class SimIO final : public regIO
{
public:
    sim::RegisterMap registers;

    /// Lets so many transfers pass, and fails the one after them with IO_ERROR.
    void failAfter(int transfers) { m_transfersToFailure = transfers; }
    /// Whether that failure is still to come.
    bool failurePending() const { return m_transfersToFailure >= 0; }

    using regIO::Read;
    using regIO::Write;

    void Write(std::uint32_t address, ConstBytes data, Addressing addressing) override
    {
        countTransfer();
        registers.writeBytes(address, data, addressing == Addressing::fifo);
    }

    void Read(std::uint32_t address, Bytes data, Addressing addressing) override
    {
        countTransfer();
        registers.readBytes(address, data, addressing == Addressing::fifo);
    }

private:
    void countTransfer()
    {
        if (failurePending() && m_transfersToFailure-- == 0)
            throw kr_exception{IO_ERROR};
    }

    int m_transfersToFailure = -1;
};

} // namespace Karvelonite::test
