#pragma once

#include "sim/basestation/boxanalog.h"
#include "sim/basestation/boxboard.h"
#include "sim/chips/axiiic.h"
#include "sim/drivers/device.h"

namespace sim {

/// The USB box. It starts with the current acquisition firmware, and with nothing plugged in.
/// It streams once it has been armed and the matrix has brought an edge to its trigger.
class UsbBox final : public UsbDevice
{
public:
    /// What an FPGA image says about itself.
    struct Firmware
    {
        std::string platform = "KarveLonite DorVak";
        std::string probe = "Karvelonite Multiprobe";
        std::uint32_t version = 0x0303'0086;
    };

    /// Made up.
    static constexpr std::uint32_t kBootTrigger = 0x600D'B007;

    explicit UsbBox(std::string serial = "1234");

    /// Counted from 1.
    Port& port(int number) { return ports.at(number - 1); }
    void setSmaInput(bool high);

    std::vector<Lane> lanes() override;

    Firmware firmware;
    /// The image of each warm boot so far. Any of them brings the default Firmware.
    std::vector<ByteString> bootedImages;

    BoxMatrix matrix{registers};
    BoxAdc adc{registers, matrix};
    BoxDacs dacs{registers, matrix};
    std::array<Port, 2> ports{{{registers, 0}, {registers, 1}}};
    BoxBoard board{ports[0], ports[1]};

private:
    void execute(std::uint32_t command);
    void onEdge(int output, bool rising);
    void boot(std::uint32_t trigger);

    AxiIic m_i2c{board.chips};
    std::uint32_t m_control = 0;
    std::uint32_t m_status = 0;
    std::uint32_t m_syncHalfPeriod = 0;
    std::uint32_t m_session = 0;
    std::uint32_t m_emulation = 0;
    std::array<std::uint32_t, 3> m_emulatorSyncPattern{};
    ByteString m_bootImage;
    std::uint32_t m_bootWords = 0;
};

} // namespace sim
