/*
 * Brings up, tunes and tests one serializer link, with both chips reached over the same control
 * channel. WakeSerializer puts both ends on a fixed format and starts the configuration link;
 * ConfigureLink then moves them to the wanted format, sets the cable drive and starts the serial
 * link. Serializer writes that may upset the link go through retuneSerializer, which accepts
 * silence, so success is judged afterwards, by detecting the chip or by the lock.
 */
#include "bus/gmsllink.h"

#include "core/wait.h"

#include <array>

namespace Karvelonite {
namespace {

// The main control register. Its low bits and the test pattern are alike in both chips.
constexpr std::uint8_t kSerialLink = 0x80;
constexpr std::uint8_t kConfigurationLink = 0x40;
constexpr std::uint8_t kPrbs = 0x20;
constexpr std::uint8_t kChannelBits = 0x0F;
constexpr std::uint8_t kI2cChannel = 0x03;
constexpr std::uint8_t kUartChannel = 0x07;

// The data format while nothing is known about the headstage.
constexpr std::uint8_t kDeserializerWakeFormat = 0x00;
constexpr std::uint8_t kSerializerWakeFormat = 0x10;

constexpr std::uint32_t kAutomaticClockRanges = 0x1F;
constexpr std::uint32_t kRegister5Default = 0x01;
constexpr std::uint32_t kRegister5Bit6 = bit(6);

constexpr std::uint8_t kEqualizerOn = 0x10;
constexpr std::uint8_t kEqualizerBoost = 0x0F;

constexpr auto kWakeTime = 5ms;
constexpr auto kDriverSettling = 2ms;
constexpr auto kFormatSettling = 10ms;
constexpr auto kUsualLockTime = 1ms;
constexpr auto kLongestLockTime = 10ms;

constexpr const char* kUnknown = "???";

// A code past the end gives `unknown`, and so does a negative one, which turns into a huge
// unsigned number on the way in.
template <std::size_t Size>
const char* nameOf(std::uint32_t code, const std::array<const char*, Size>& names,
                   const char* unknown = kUnknown)
{
    return code < Size ? names[code] : unknown;
}

std::uint8_t channelMode(bool i2c)
{
    return i2c ? kI2cChannel : kUartChannel;
}

// Nothing is masked, so a field must fit its place: two bits for edc, one for the others. Bits 3
// and 4 stay clear for the callers. With dbl, bws and hven at 1 and the rest at 0 this gives 0x80
// | 0x20 | 0x04 = 0xA4.
std::uint32_t commonFormat(const SerDesConfig& format)
{
    return format.dbl << 7 | format.drs << 6 | format.bws << 5 | format.hven << 2 | format.edc;
}

std::uint8_t deserializerFormat(const SerDesConfig& format)
{
    return static_cast<std::uint8_t>(commonFormat(format) | format.deserializerEdge << 4);
}

std::uint32_t serializerFormat(const SerDesConfig& format)
{
    return commonFormat(format) | format.serializerEdge << 4 | format.serializerBit3 << 3;
}

} // namespace

const char* spreadSpectrumName(std::uint32_t code)
{
    return nameOf(code, std::array{"Off", "0.5%", "1.5%", "2%", kUnknown, "1%", "3%", "4%"});
}

const char* preemphasisName(std::uint32_t code)
{
    return nameOf(code, std::array{"0dB", " -1.2dB", " -2.5dB", " -4.1dB", " -6.0dB", kUnknown,
                                   kUnknown, kUnknown, " +1.1dB", " +2.2dB", " +3.3dB", " +4.4dB",
                                   " +6.0dB", " +8.0dB", "+10.5dB", "+14.0dB"});
}

const char* levelName(std::uint32_t code)
{
    return nameOf(code, std::array{kUnknown, kUnknown, "100mV", "150mV", "200mV", "250mV", "300mV",
                                   "350mV", "400mV", "450mV", "500mV"});
}

const char* lineEqualizerName(std::int32_t code)
{
    if (code == LinkConfig::kNoEqualizer)
        return "disabled";
    return nameOf(code,
                  std::array{"+2.1dB", "+2.8dB", "+3.4dB", "+4.2dB", "+5.2dB", "+6.2dB", "+7.0dB",
                             "+8.2dB", "+9.4dB", "+10.7dB", "+11.7dB", "+13.0dB"},
                  "Unknown line equalizer-boost gain");
}

drv_GMSL_max927x_link::drv_GMSL_max927x_link(std::shared_ptr<dev_uart> uart)
    : m_channel(std::make_shared<GMSL_controlchannel>(std::move(uart))),
      m_deserializer(m_channel, max9272::kAddress),
      m_serializer(m_channel)
{}

/// The serializer retunes the link on such a write, and may lose its own acknowledge.
void drv_GMSL_max927x_link::retuneSerializer(std::uint8_t reg, std::uint32_t value)
{
    const GMSL_quiet_guard quiet{*m_channel};
    // Only a time-out is let pass; a wrong answer in place of the acknowledge still reaches the
    // caller.
    tolerate<kr_timeout_exception>(
        [&] { m_serializer.write(reg, static_cast<std::uint8_t>(value)); });
}

bool drv_GMSL_max927x_link::WakeSerializer(bool i2c)
{
    m_deserializer.write(max9272::kDataFormat, kDeserializerWakeFormat);
    retuneSerializer(drv_max9271::kDataFormat, kSerializerWakeFormat);
    // Written whole, so the serial link and the test pattern go off: 0x43 with I2C, 0x47 without.
    retuneSerializer(drv_max9271::kMainControl, kConfigurationLink | channelMode(i2c));
    sleep_ms(kWakeTime);
    return m_serializer.detect();
}

void drv_GMSL_max927x_link::ConfigureEqualization(const LinkConfig& link)
{
    retuneSerializer(drv_max9271::kSpreadSpectrum, link.ss << 5 | kAutomaticClockRanges);
    sleep_ms(kDriverSettling);
    // Level in the high half, pre-emphasis in the low: 8 and 9, which is 400mV with +2.2dB, give
    // 0x89.
    retuneSerializer(drv_max9271::kOutputDriver, link.lvl << 4 | link.preemphasis);
    sleep_ms(kDriverSettling);
    retuneSerializer(drv_max9271::kI2CMethod,
                     withBits(kRegister5Default, kRegister5Bit6, link.reg5Bit6));

    // Switching off leaves the boost bits as they were. Switching on has to clear the old boost,
    // as update() keeps what the mask spares: code 5 turns the low five bits into 0x15.
    if (link.lineEqualizer == LinkConfig::kNoEqualizer)
        m_deserializer.update(max9272::kEqualizer, kEqualizerOn, 0);
    else
        m_deserializer.update(max9272::kEqualizer, kEqualizerBoost,
                              static_cast<std::uint8_t>(kEqualizerOn | link.lineEqualizer));
}

bool drv_GMSL_max927x_link::ConfigureLink(const SerDesConfig& format, const LinkConfig& link)
{
    try {
        m_deserializer.write(max9272::kDataFormat, deserializerFormat(format));
        sleep_ms(kFormatSettling);
        // The two ends may disagree on the format at this point. retuneSerializer accepts silence;
        // the outer call accepts a garbled acknowledge too, but not an IO_ERROR.
        tolerateLostAcknowledge(
            [&] { retuneSerializer(drv_max9271::kDataFormat, serializerFormat(format)); });
        sleep_ms(kFormatSettling);
        ConfigureEqualization(link);
        sleep_ms(kFormatSettling);
        // The value 0x87 also ends the configuration link and has frames passed on as UART; I2C
        // chips need SetControlChannel(true) afterwards.
        tolerateLostAcknowledge(
            [&] { retuneSerializer(drv_max9271::kMainControl, kSerialLink | kUartChannel); });
        sleep_ms(kUsualLockTime);

        here().trace("Deserializer check lock...");
        return awaitLock();
    } catch (const kr_exception& failure) {
        here().error("Failed with exception: ", failure.what());
        // That says nothing about the link: a headstage that is there must not count as absent.
        if (failure.errorCode() == IO_ERROR)
            throw;
        return false;
    }
}

// Looks twice at most: at once, so that a quick lock costs no more time, and again after the
// longest lock time.
bool drv_GMSL_max927x_link::awaitLock()
{
    if (deserializer_isLocked(m_deserializer))
        return true;
    sleep_ms(kLongestLockTime);
    return deserializer_isLocked(m_deserializer);
}

void drv_GMSL_max927x_link::SetControlChannel(bool i2c)
{
    // The deserializer is set to UART in both cases; only the serializer's end changes, from 0x87
    // to 0x83 for I2C.
    m_deserializer.update(max9272::kMainControl, kChannelBits, kUartChannel);
    m_serializer.updateRegister(drv_max9271::kMainControl, kChannelBits, channelMode(i2c));
}

void drv_GMSL_max927x_link::startPRBS()
{
    // Reading clears the count.
    m_deserializer.read(max9272::kPrbsErrors);
    here().trace("switch on deserializer PRBS");
    m_deserializer.write(max9272::kMainControl, max9272::kLocked | kPrbs | kUartChannel);
    here().trace("switch on serializer PRBS");
    // Sets the whole register, so a serializer that passed frames on as UART turns to I2C here,
    // and stays there after stopPRBS.
    m_serializer.write(drv_max9271::kMainControl, kSerialLink | kPrbs | kI2cChannel);
}

std::uint8_t drv_GMSL_max927x_link::stopPRBS()
{
    here().trace("switch off serializer PRBS");
    const auto stopPattern = [&] {
        m_serializer.write(drv_max9271::kMainControl, kSerialLink | kI2cChannel);
    };
    // The first acknowledge may drown in the pattern.
    tolerate(stopPattern);
    // This time the acknowledge is required: without it an exception leaves before the
    // deserializer is switched.
    stopPattern();

    here().trace("switch off deserializer PRBS");
    m_deserializer.write(max9272::kMainControl, max9272::kLocked | kUartChannel);
    return readPrbsErrors(here());
}

std::uint8_t drv_GMSL_max927x_link::readPRBS()
{
    return readPrbsErrors(here());
}

// Each read starts the count afresh: results of 3 and then 2 mean five errors in all. The origin
// comes from the caller, so that the log names the public method.
std::uint8_t drv_GMSL_max927x_link::readPrbsErrors(const Origin& origin)
{
    const std::uint8_t errors = m_deserializer.read(max9272::kPrbsErrors);
    origin.trace("deserializer PRBS error count:", errors);
    return errors;
}

} // namespace Karvelonite
