#pragma once

#include "bus/gmslchannel.h"
#include "bus/max9271.h"
#include "bus/max9272.h"
#include "core/log.h"

#include <cstdint>
#include <memory>

namespace Karvelonite {

/// The format of the serial data: the fields of register 7 at both ends of the link.
struct SerDesConfig
{
    std::uint32_t dbl; ///< double input mode
    std::uint32_t drs; ///< data rate select
    std::uint32_t bws; ///< bus width select
    std::uint32_t serializerEdge;
    std::uint32_t deserializerEdge;
    std::uint8_t serializerBit3;
    std::uint8_t hven; ///< sync encoding
    std::uint32_t edc; ///< error detection and correction
};

/// How the cable is driven. The functions below tell what the codes mean.
struct LinkConfig
{
    static constexpr std::int32_t kNoEqualizer = -1;

    std::uint32_t ss; ///< spread spectrum
    std::uint32_t preemphasis;
    std::uint32_t lvl; ///< drive level
    std::int32_t lineEqualizer;
    bool reg5Bit6;
};

const char* spreadSpectrumName(std::uint32_t code);
const char* preemphasisName(std::uint32_t code);
const char* levelName(std::uint32_t code);
const char* lineEqualizerName(std::int32_t code);

/// The link of one port: its deserializer, the serializer on the headstage, and the control
/// channel to both.
class drv_GMSL_max927x_link
{
public:
    explicit drv_GMSL_max927x_link(std::shared_ptr<dev_uart> uart);

    const std::shared_ptr<GMSL_controlchannel>& channel() const { return m_channel; }
    drv_max9271& serializer() { return m_serializer; }
    i2cbusdevice& deserializer() { return m_deserializer; }

    /// Brings up the configuration link, which needs no clock from the probe, and tells whether
    /// the serializer answers. With `i2c` it turns frames for other chips into I2C.
    bool WakeSerializer(bool i2c);

    void ConfigureEqualization(const LinkConfig& link);

    /// Starts the serial link and tells whether it locks. A failure is logged, and gives false.
    bool ConfigureLink(const SerDesConfig& format, const LinkConfig& link);

    /// Whether the serializer passes frames on as I2C, or as they are.
    void SetControlChannel(bool i2c);

    void startPRBS();
    /// These two return the number of errors in the test pattern.
    std::uint8_t stopPRBS();
    std::uint8_t readPRBS();

private:
    void retuneSerializer(std::uint8_t reg, std::uint32_t value);
    bool awaitLock();
    std::uint8_t readPrbsErrors(const Origin& origin);

    std::shared_ptr<GMSL_controlchannel> m_channel;
    i2cbusdevice m_deserializer;
    drv_max9271 m_serializer;
};

} // namespace Karvelonite
