#pragma once

#include "sim/chips/adc128d818.h"
#include "sim/chips/eeprom.h"
#include "sim/chips/expanders.h"
#include "sim/link/port.h"

namespace sim {

/// A DAC of four channels. Only "write and update" is known, for one channel at a time.
class Ad5694r final : public I2cDevice
{
public:
    std::array<std::uint16_t, 4> codes{};
    std::function<void()> onChange;

    void write(ConstBytes message) override;
    void read(Bytes message) override;

private:
    std::size_t m_channel = 0;
};

/// The chips on the USB box's own I2C bus, wired to its two ports.
class BoxBoard
{
public:
    BoxBoard(Port& first, Port& second);

    void setVersion(std::uint8_t version) { m_straps.inputs = 0xF0 | version; }
    std::uint8_t switchLevels() const { return m_switches.outputs.levels(); }
    std::uint16_t supplyCode(int portIndex) const { return m_supplyDac.codes.at(portIndex); }

    I2cSegment chips;
    Eeprom eeprom;
    std::array<Adc128d818, 3> monitors;
    double mainVolts = 12;

private:
    void wireMonitors();
    void drivePorts();

    std::array<Port*, 2> m_ports;
    Pca9654 m_straps;
    Pca9654 m_switches;
    Ad5694r m_supplyDac;
};

} // namespace sim
