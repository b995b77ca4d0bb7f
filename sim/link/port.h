#pragma once

#include "sim/core/registers.h"
#include "sim/link/controlchannel.h"
#include "sim/link/headstage.h"
#include "sim/link/serdes.h"
#include "sim/stream/signal.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

/// Which way round a cable is plugged in.
enum class Side
{
    a,
    b,
};

/// The corrections of 384 channels. They are kept for tests to see, and not applied to samples.
struct CalibrationTable
{
    static constexpr std::size_t kChannels = 384;

    std::array<std::uint32_t, kChannels> gainWords{};
    std::array<std::uint32_t, kChannels> adcWords{};

    /// The factor itself: its word holds the negative, in Q2.14.
    double gain(int channel) const
    {
        return static_cast<std::int16_t>(gainWords.at(channel)) / -16384.0;
    }
    int offset(int channel) const { return adcWords.at(channel) >> 10 & 0x3F; }
    int threshold(int channel) const { return adcWords.at(channel) & 0x3FF; }
};

/// One headstage port, alike on the USB box and on both connect boards: its FPGA registers, its
/// deserializer, and the cable. Like all the models it has no lock of its own.
///
/// The board that owns it calls setSupply() and enableDeserializer(), since both start off, and
/// selectSide() if it has such a switch.
class Port
{
public:
    enum class Table
    {
        ap, ///< first generation
        lfp,
        dock1, ///< decoder kr2m
        dock2,
        base0, ///< the four bases of kr2m2c; the first two are also the docks of kr2m2b
        base1,
        base2,
        base3,
    };

    /// Maps itself at 0x70000000 + (`index` << 24). The index counts from 0.
    Port(RegisterMap& registers, int index);
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // The cable.

    /// Takes the place of what was plugged in.
    template <typename Board>
    Board& plug(std::shared_ptr<Board> headstage, Side side = Side::a)
    {
        connect(headstage, side);
        return *headstage;
    }
    void unplug() { connect(nullptr, Side::a); }

    /// Null without a cable.
    Headstage* headstage() const { return m_headstage.get(); }
    /// For the board's cable sensing; nothing without a cable.
    std::optional<Side> cable() const;

    // What the board drives.

    void setSupply(double volts);
    /// Switched off, the deserializer is silent and forgets its registers.
    void enableDeserializer(bool enabled);
    /// From the first call on, only a cable that is plugged in this way round carries signals.
    void selectSide(Side side) { m_selectedSide = side; }
    /// Clears the FPGA's registers, as loading it does.
    void resetLogic();

    /// What the port streams once triggered: the feeds that fit its decoder, under the source IDs
    /// from index * `idsPerPort` on, and the motion sensor under 0xC0 + index. All need the lock;
    /// but in emulation the FPGA makes up the probe's lanes itself.
    std::vector<Lane> lanes(int idsPerPort) const;

    // For tests to look at, and to break.

    double supplyVolts() const { return m_supplyVolts; }
    bool deserializerEnabled() const { return m_deserializerEnabled; }
    /// The serializer has a clock, is sending, and has the deserializer's format.
    bool locked() const;

    std::uint32_t control() const { return m_control; }
    Decoder decoder() const;
    std::array<std::uint8_t, 12> syncPattern() const;
    bool motionSensorEnabled() const { return m_motionSensor & 1; }
    const CalibrationTable& calibration(Table table) const;

    ControlChannel& channel() { return m_channel; }
    Deserializer& deserializer() { return m_deserializer; }

private:
    void mapCalibration(RegisterMap& registers, std::uint32_t base);
    void connect(std::shared_ptr<Headstage> headstage, Side side);
    void writeControl(std::uint32_t value);

    bool reachesHeadstage() const;
    bool carriesData() const;
    bool deliver(const Frame& frame, Bytes answer);

    std::vector<Feed> feeds() const;
    bool decodes(const Feed& feed) const;

    int m_index;
    std::uint32_t m_control = 0;
    std::uint32_t m_motionSensor = 0;
    std::array<std::uint32_t, 3> m_syncPattern{};
    std::array<CalibrationTable, 8> m_calibration;

    ControlChannel m_channel;
    Deserializer m_deserializer;
    bool m_deserializerEnabled = false;
    double m_supplyVolts = 0;
    std::optional<Side> m_selectedSide;

    std::shared_ptr<Headstage> m_headstage;
    Side m_cableSide = Side::a;
};

} // namespace sim
