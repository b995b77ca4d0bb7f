#pragma once

#include "sim/basestation/connectboard.h"
#include "sim/basestation/pxitriggers.h"
#include "sim/drivers/device.h"

#include <thread>

namespace sim {

/// The PXIe card: a carrier, and a connect board on it. It streams while the carrier says so and
/// the board has a session.
///
///     auto& card = computer.attach<PxiCard>(/*index*/ 0, /*slot*/ 3);
///     card.port(1).plug(headstage);
class PxiCard final : public PciDevice
{
public:
    enum class Board
    {
        multiprobe,
        optical,
    };

    PxiCard(int deviceIndex, std::uint32_t geographicAddress, Board kind = Board::multiprobe);

    Firmware firmware{"KarVelo2 PXI Carrier", 0x0200'0089};
    std::uint32_t temperatureRegister = 0x9A80;
    NorFlash flash{64 << 10, 256};
    PxiTriggers triggers;

    ConnectBoard& board() { return *m_board; }
    /// Counted from 1.
    Port& port(int number) { return m_board->port(number); }

    /// How often the host has asked which slot the chassis gives it.
    int addressReads() const { return m_addressReads; }

    std::vector<Lane> lanes() override;
    bool responds() const override;

    /// In real time: from now on the card builds its packets on a thread of its own, as its FPGA
    /// does, ahead of the host's reads, and fills the host's buffers from there, as its DMA engine
    /// does. The host's stream thread then finds its buffers filled, and pays for nothing else.
    void buildAhead();

private:
    void followArming();
    /// Sends what is due, and tells whether more is.
    bool buildBatch();

    std::unique_ptr<ConnectBoard> m_board;
    ProcessorQspi m_spi{flash};
    int m_addressReads = 0;
    std::uint32_t m_session = 0;
    std::uint32_t m_armedSession = 0;
    /// The value of timesOpened when the board hung the link.
    std::optional<int> m_hungLink;
    /// Last, so that it stops before the board that it asks goes.
    std::jthread m_engine;
};

} // namespace sim
