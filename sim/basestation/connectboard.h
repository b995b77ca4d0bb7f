#pragma once

#include "sim/chips/adc128d818.h"
#include "sim/chips/axiiic.h"
#include "sim/chips/qspi.h"
#include "sim/link/port.h"

#include <deque>

namespace sim {

struct Firmware
{
    std::string name;
    std::uint32_t version; ///< 0x030200BF is 3.2.191
};

/// What both connect boards of the PXIe card have. A board wakes up in its recovery image, and
/// runs `firmware` once it has been told to boot.
class ConnectBoard
{
public:
    ConnectBoard(const ConnectBoard&) = delete;
    ConnectBoard& operator=(const ConnectBoard&) = delete;
    virtual ~ConnectBoard() = default;

    Firmware firmware;
    /// Old firmware has its version at another address.
    bool hasLegacyVersionRegister = false;
    /// A boot then hangs the bus, until the recovery image has loaded.
    bool imageIsCorrupt = false;
    std::uint32_t portCountRegister;
    std::uint32_t temperatureRegister = 0xA000;
    NorFlash flash{256 << 10, 512};

    /// Counted from 1.
    Port& port(int number) { return m_ports.at(number - 1); }
    std::vector<Lane> lanes() const;

    /// 0 while it is disarmed.
    std::uint32_t session() const { return m_session; }
    /// Follows each write of the session.
    std::function<void()> onSession;
    bool isRecovering() const { return now() < m_recoveredAt; }
    /// Each time the host has told it to boot, as it does whenever it takes the card on.
    int boots() const { return m_boots; }
    std::function<void()> onHang;

protected:
    ConnectBoard(RegisterMap& registers, Firmware image, std::uint32_t portCount, int idsPerPort);

private:
    void mapBoot(RegisterMap& registers);
    void mapHandshake(RegisterMap& registers);
    void boot();

    std::deque<Port> m_ports;
    int m_idsPerPort;
    AxiQspi m_spi{flash};

    Firmware m_running;
    std::vector<std::uint32_t> m_bootCommands;
    Time m_recoveredAt{};

    int m_boots = 0;
    bool m_ready = false;
    std::uint32_t m_session = 0;
    std::uint32_t m_emulation = 0;
};

/// Four ports on one supply rail.
class MultiprobeBoard final : public ConnectBoard
{
public:
    explicit MultiprobeBoard(RegisterMap& registers);

private:
    void applySupply();

    std::uint32_t m_rail = 0;
    std::uint32_t m_dac = 0;
    std::array<std::uint32_t, 3> m_syncPattern{};
};

/// Two connectors, each with a regulator, a side switch and sense lines.
class OpticalBoard final : public ConnectBoard
{
public:
    explicit OpticalBoard(RegisterMap& registers);

    double mainSupplyVolts = 12;
    I2cSegment i2c;

private:
    void wireConnector(RegisterMap& registers, int index);
    void applySupplies();

    AxiIic m_iic{i2c};
    std::array<Adc128d818, 2> m_monitors;
    std::uint32_t m_switches = 0;
    std::array<std::uint32_t, 2> m_dacs{};
};

} // namespace sim
