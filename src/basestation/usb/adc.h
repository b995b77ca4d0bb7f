#pragma once

#include "basestation/usb/registers.h"
#include "transport/adcprobe.h"

#include <array>

namespace Karvelonite {

struct ADCConfiguration
{
    /// In volts.
    struct Thresholds
    {
        double low = 0.8;
        double high = 2.0;
    };

    ADCrange_t range = ADC_RANGE_5V;
    std::array<Thresholds, kAdcChannels> thresholds;
};

/// The twelve analog inputs of the USB box, with their comparators and their stream.
class AuxiliaryADC
{
public:
    static constexpr std::uint8_t kSourceID = 0x80;
    static constexpr int kSampleBits = 16;

    explicit AuxiliaryADC(regIO& io) : m_io(io) {}

    /// Sets the channel words to their neutral values, and stops the stream.
    void resetLogic();

    /// With the thresholds as they were quantised.
    const ADCConfiguration& GetADCConfiguration() const { return m_configuration; }
    void SetADCConfiguration(ADCConfiguration configuration);

    double ReadADCVoltage(int channel);
    std::uint32_t ADC_readComparators();

    void ADC_enableProbe(bool enable);
    bool isStreamEnabled() const { return m_streamEnabled; }
    /// Volts per count.
    double ADC_getStreamConversionFactor() const;
    ADCProbe& sink() { return m_sink; }

private:
    void writeThresholds(std::uint32_t channel, ADCConfiguration::Thresholds thresholds);
    double ADCCodeToVolt(std::int16_t code) const;
    std::int16_t codeOf(double volts) const;

    regIO& m_io;
    ADCConfiguration m_configuration;
    ADCProbe m_sink{{kSampleBits, kAdcChannels, 60'000, 2, 1}};
    bool m_streamEnabled = false;
};

} // namespace Karvelonite
