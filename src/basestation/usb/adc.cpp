#include "basestation/usb/adc.h"

#include "core/numeric.h"

#include <algorithm>

namespace Karvelonite {
namespace {

constexpr Origin kSetConfiguration{"bs_dorvak_multiprobe", "SetADCConfiguration"};

/// The 5 V range, the stream off, and bit 4, which the logic expects to be set.
constexpr std::uint32_t kInitialControl = 0x14;
constexpr double kCountsToFullScale = 32768;

struct Range
{
    std::uint32_t code;
    double fullScaleVolts;
};

Range GetADCRange(ADCrange_t range)
{
    switch (range) {
    case ADC_RANGE_2_5V: return {1, 2.5};
    case ADC_RANGE_5V: return {2, 5.0};
    case ADC_RANGE_10V: return {3, 10.0};
    }
    Origin{"GetADCRange"}.fail(PARAMETER_INVALID, "Range not supported by ADC: ", range);
}

} // namespace

void AuxiliaryADC::resetLogic()
{
    for (std::uint32_t channel = 0; channel < kAdcChannels; ++channel) {
        for (const std::uint32_t block : boxreg::adcUnitWords)
            m_io.Write(block + boxreg::word(channel), to_q2_14(1.0));
        for (const std::uint32_t block : boxreg::adcZeroWords)
            m_io.Write(block + boxreg::word(channel), 0);
    }
    m_io.Write(boxreg::adcControl, kInitialControl);
}

void AuxiliaryADC::SetADCConfiguration(ADCConfiguration configuration)
{
    const Range range = GetADCRange(configuration.range);
    for (const auto [low, high] : configuration.thresholds)
        if (std::isnan(low) || std::isnan(high))
            kSetConfiguration.fail(PARAMETER_INVALID, "Comparator threshold is not a number");

    kSetConfiguration.trace("Range: ", range.fullScaleVolts, "V");
    m_io.modify(boxreg::adcRange, range.code);
    m_configuration.range = configuration.range;
    for (std::uint32_t channel = 0; channel < kAdcChannels; ++channel)
        writeThresholds(channel, configuration.thresholds[channel]);
}

void AuxiliaryADC::writeThresholds(std::uint32_t channel, ADCConfiguration::Thresholds thresholds)
{
    if (thresholds.low > thresholds.high) {
        kSetConfiguration.warning("Illegal setting for channel ", channel,
                                  ": Vlow:", thresholds.low, "V > Vhigh:", thresholds.high, "V");
        thresholds.high = thresholds.low;
    }
    const std::array codes{codeOf(thresholds.low), codeOf(thresholds.high)};
    m_io.Write(boxreg::comparatorThresholds(channel), std::bit_cast<std::uint32_t>(codes));
    m_configuration.thresholds[channel] = {ADCCodeToVolt(codes[0]), ADCCodeToVolt(codes[1])};
}

double AuxiliaryADC::ReadADCVoltage(int channel)
{
    const auto index = static_cast<std::uint32_t>(channel);
    if (index >= kAdcChannels)
        Origin{"bs_dorvak_multiprobe", "ReadADCVoltage"}.fail(
            WRONG_ADCCHANNEL, "ADC channel number out of bound: value = ", index);
    return ADCCodeToVolt(
        static_cast<std::int16_t>(m_io.Read(boxreg::adcSamples + boxreg::word(index))));
}

std::uint32_t AuxiliaryADC::ADC_readComparators()
{
    return m_io.Read(boxreg::comparatorStates);
}

void AuxiliaryADC::ADC_enableProbe(bool enable)
{
    m_streamEnabled = enable;
    m_io.modify(boxreg::adcStreaming, enable);
}

double AuxiliaryADC::ADC_getStreamConversionFactor() const
{
    return GetADCRange(m_configuration.range).fullScaleVolts / kCountsToFullScale;
}

/// Code 0 stands for half a step below zero.
double AuxiliaryADC::ADCCodeToVolt(std::int16_t code) const
{
    return (code - 0.5) * ADC_getStreamConversionFactor();
}

std::int16_t AuxiliaryADC::codeOf(double volts) const
{
    const double step = ADC_getStreamConversionFactor();
    return static_cast<std::int16_t>(
        std::clamp((volts + step / 2) / step, -kCountsToFullScale, kCountsToFullScale - 1));
}

} // namespace Karvelonite
