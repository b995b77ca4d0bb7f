#pragma once

#include "core/error.h"
#include "sim/core/registers.h"
#include "sim/core/violation.h"
#include "transport/regio.h"

#include <ostream>
#include <vector>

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

    /// A write as the driver makes it, which the register map does not tell apart.
    struct Transfer
    {
        std::uint32_t address;
        std::size_t bytes;
        Addressing addressing;

        friend bool operator==(const Transfer&, const Transfer&) = default;
        friend std::ostream& operator<<(std::ostream& stream, const Transfer& write)
        {
            return stream << write.bytes << " bytes to " << sim::hex(write.address)
                          << (write.addressing == Addressing::fifo ? " as a FIFO" : "");
        }
    };

    /// Starts a fresh record of the writes, and returns it.
    const std::vector<Transfer>& recordWrites()
    {
        m_recording = true;
        m_writes.clear();
        return m_writes;
    }

    using regIO::Read;
    using regIO::Write;

    void Write(std::uint32_t address, ConstBytes data, Addressing addressing) override
    {
        countTransfer();
        if (m_recording)
            m_writes.push_back({address, data.size(), addressing});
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
    bool m_recording = false;
    std::vector<Transfer> m_writes;
};

} // namespace Karvelonite::test
