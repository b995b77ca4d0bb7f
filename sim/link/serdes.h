#pragma once

#include "sim/chips/expanders.h"
#include "sim/chips/i2c.h"

#include <functional>

namespace sim {

/// The MAX9271 on a headstage, at 0x80 on the control channel.
class Serializer final : public RegisterChip
{
public:
    Serializer();

    /// Register 15, as far as register 14 enables the pins. At power-up only GPIO 1 is enabled,
    /// and it is high.
    OutputPins gpios;

    /// Whether frames for other chips go out as I2C; otherwise those chips hear nothing.
    bool bridgesToI2c() const;
    /// The I2C-method bit: the register byte of a frame is not passed on.
    bool dropsRegisterByte() const;
    bool serializing() const;
    bool sendsPrbs() const;
    /// The bits of register 7 that the other end must share.
    std::uint8_t format() const;

    /// Whether a write since the last call has retuned the link, which costs its acknowledge: a new
    /// format does, and so does the start of the serial link.
    bool takeRetuned();

    void reset() override;

private:
    void onWrite(std::uint8_t reg, std::uint8_t value) override;
    void driveGpios();

    bool m_retuned = false;
};

/// The MAX9272 of a port, at 0x90 on the control channel.
class Deserializer final : public RegisterChip
{
public:
    /// `locked` gives the lock bit.
    explicit Deserializer(std::function<bool()> locked);

    bool checksPrbs() const;
    std::uint8_t format() const;

    /// Fault: adds to the count of errors in the test pattern. Reading the count clears it.
    void addPrbsErrors(int count);

private:
    std::uint8_t onRead(std::uint8_t reg) override;

    std::function<bool()> m_locked;
};

} // namespace sim
