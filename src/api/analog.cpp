/*
 * Exports the auxiliary ADC, the DACs and the wave player of a Dorvak basestation. Each call finds
 * its station through AssertDORVAK inside a frame that turns exceptions into codes. Settings are
 * changed by reading the whole configuration, altering a copy and writing it back, through
 * changeADC or changeDAC. Nothing here locks between that read and write, so the pair is not
 * atomic at this level.
 */
#include "api/queueread.h"
#include "api/walk.h"
#include "basestation/usb/box.h"

namespace Karvelonite {
namespace {

// The default argument is evaluated where the call is written, so a failure is reported for that
// place unless a caller is handed in.
bs_dorvak_multiprobe& AssertDORVAK(int slot,
                                   const Origin& caller = Origin{std::source_location::current()})
{
    return supportedOn<bs_dorvak_multiprobe>(basestationAt(slot), Origin{"AssertDORVAK"}, caller,
                                             "Dorvak platform");
}

std::size_t comparatorIndex(int channel, const Origin& caller)
{
    // The cast turns a negative channel into a huge number, so one comparison rejects both ends:
    // -1 becomes 4294967295.
    if (static_cast<std::uint32_t>(channel) >= kAdcChannels)
        caller.fail(PARAMETER_INVALID, "ADC channel out of bounds: ", channel);
    return static_cast<std::size_t>(channel);
}

// If `change` throws, the set call is never reached and the ADC keeps its old configuration. That
// lets callers check their arguments inside `change`.
template <typename Change>
void changeADC(AuxiliaryADC& adc, Change&& change)
{
    ADCConfiguration configuration = adc.GetADCConfiguration();
    change(configuration);
    adc.SetADCConfiguration(configuration);
}

// Takes the caller's location as a default argument and passes it on, so that errors name the
// export and not this helper. As in changeADC, an exception from `change` leaves the DAC as it
// was.
template <typename Change>
KR_ErrorCode changeDAC(int slot, int dac, Change&& change,
                       const Origin& caller = Origin{std::source_location::current()})
{
    const auto apply = [&] {
        DACBank& dacs = AssertDORVAK(slot, caller).dacs();
        DACConfiguration configuration = dacs.GetDACConfiguration(dac);
        change(configuration);
        dacs.SetDACConfiguration(dac, configuration);
    };
    return guarded(apply, caller);
}

} // namespace

KR_ErrorCode ADC_enableProbe(int slot, bool enable)
{
    return guarded([&] { AssertDORVAK(slot).adc().ADC_enableProbe(enable); });
}

KR_ErrorCode ADC_read(int slot, int channel, double* volts)
{
    // The voltage is read even when `volts` is null, so a bad slot is still reported. Calls built
    // on `answered` return SUCCESS in that case without looking at the slot.
    return guarded([&] { deliver(volts, AssertDORVAK(slot).adc().ReadADCVoltage(channel)); });
}

KR_ErrorCode ADC_readComparators(int slot, std::uint32_t* states)
{
    return answered(states, [&] { return AssertDORVAK(slot).adc().ADC_readComparators(); });
}

KR_ErrorCode ADC_readComparator(int slot, int channel, bool* state)
{
    // There is no query for a single comparator: the whole word is read and one bit is picked out.
    // The modulo keeps the bit number between 0 and 31.
    return answered(state, [&] {
        const std::uint32_t mask = bit(static_cast<unsigned>(channel) % 32);
        return (AssertDORVAK(slot).adc().ADC_readComparators() & mask) != 0;
    });
}

KR_ErrorCode ADC_setComparatorThreshold(int slot, int channel, double lowVolts, double highVolts)
{
    return guarded([&] {
        changeADC(AssertDORVAK(slot).adc(), [&](ADCConfiguration& configuration) {
            // comparatorIndex throws on a bad channel before anything has been written back.
            configuration.thresholds[comparatorIndex(channel, here())] = {lowVolts, highVolts};
        });
    });
}

KR_ErrorCode ADC_getComparatorThreshold(int slot, int channel, double* lowVolts, double* highVolts)
{
    // Either output may be null, and the other one is still filled.
    return guarded([&] {
        const ADCConfiguration& configuration = AssertDORVAK(slot).adc().GetADCConfiguration();
        const auto [low, high] = configuration.thresholds[comparatorIndex(channel, here())];
        deliver(lowVolts, low);
        deliver(highVolts, high);
    });
}

KR_ErrorCode ADC_setVoltageRange(int slot, ADCrange_t range)
{
    return guarded([&] {
        changeADC(AssertDORVAK(slot).adc(),
                  [&](ADCConfiguration& configuration) { configuration.range = range; });
    });
}

KR_ErrorCode ADC_getVoltageRange(int slot, ADCrange_t* range)
{
    return guarded([&] { deliver(range, AssertDORVAK(slot).adc().GetADCConfiguration().range); });
}

KR_ErrorCode ADC_getStreamConversionFactor(int slot, double* voltsPerCount, int* bits)
{
    return answered(voltsPerCount, [&] {
        const double factor = AssertDORVAK(slot).adc().ADC_getStreamConversionFactor();
        // Reached only after the factor has been read, so a failure leaves both outputs untouched.
        deliver(bits, AuxiliaryADC::kSampleBits);
        return factor;
    });
}

KR_ErrorCode ADC_readPackets(int slot, PacketInfo* info, std::int16_t* samples, int channels,
                             int maxPackets, int* packetsRead)
{
    // `counted` sets the count to 0 before the station is looked up, so it also reads 0 after a
    // failure.
    return counted(packetsRead, [&] {
        ADCProbe& sink = AssertDORVAK(slot).adc().sink();
        return readStreamQueue(slot, maxPackets, [&] {
            // With a maximum of zero or less the sink is not read, but the slot is still checked
            // and the call still goes through readStreamQueue.
            return maxPackets > 0 ? sink.ReadPackets(info, samples, channels, maxPackets) : 0;
        });
    });
}

KR_ErrorCode ADC_getPacketFifoStatus(int slot, int* filledCount, int* freeCount)
{
    return guarded([&] { AssertDORVAK(slot).adc().sink().GetFifoStatus(filledCount, freeCount); });
}

KR_ErrorCode DAC_enableOutput(int slot, int dac, bool enable)
{
    return guarded([&] {
        DACBank& dacs = AssertDORVAK(slot).dacs();
        // The output switch is not part of DACConfiguration, so it goes straight to the bank, and
        // the channel is checked here first.
        dacs.DAC_enableOutput(DACBank::checkChannel(dac, here()), enable);
    });
}

KR_ErrorCode DAC_setVoltage(int slot, int dac, double volts)
{
    // Voltage and mode are written together, so this also takes the DAC out of probe monitoring.
    return changeDAC(slot, dac, [&](DACConfiguration& configuration) {
        configuration.mode = DACMode::fixed;
        configuration.voltage = volts;
    });
}

KR_ErrorCode DAC_setDigitalLevels(int slot, int dac, double highVolts, double lowVolts)
{
    // Only the two levels change; the mode stays as it was. The high level comes first, unlike in
    // the comparator thresholds, where the low one does.
    return changeDAC(slot, dac, [&](DACConfiguration& configuration) {
        configuration.high = highVolts;
        configuration.low = lowVolts;
    });
}

KR_ErrorCode DAC_setProbeSniffer(int slot, int dac, int port, int dock, int channel,
                                 streamsource_t source)
{
    return changeDAC(slot, dac, [&](DACConfiguration& configuration) {
        configuration.mode = DACMode::probeMonitor;
        // Port and dock are converted by indexOf, while the channel is stored as given.
        configuration.port = indexOf(port);
        configuration.dock = indexOf(dock);
        configuration.channel = channel;
        configuration.source = source;
    });
}

KR_ErrorCode waveplayer_writeBuffer(int slot, const std::int16_t* samples, int count)
{
    return guarded([&] {
        basestation_dorvak& box = AssertDORVAK(slot);
        // With nothing to write, `samples` may be null. The check for a positive count also keeps
        // a negative one from becoming a huge size.
        if (count > 0)
            box.WavePlayer_WriteBuffer(
                {required(samples, "samples"), static_cast<std::size_t>(count)});
    });
}

KR_ErrorCode waveplayer_arm(int slot, bool singleShot)
{
    // WavePlayer_Arm takes the opposite flag, hence the negation.
    return guarded([&] { AssertDORVAK(slot).WavePlayer_Arm(!singleShot); });
}

KR_ErrorCode waveplayer_setSampleFrequency(int slot, double hertz)
{
    return guarded([&] { AssertDORVAK(slot).WavePlayer_SetSampleFrequency(hertz); });
}

KR_ErrorCode waveplayer_getSampleFrequency(int slot, double* hertz)
{
    return answered(hertz, [&] { return AssertDORVAK(slot).WavePlayer_GetSampleFrequency(); });
}

} // namespace Karvelonite
