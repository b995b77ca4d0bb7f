/*
 * Readies a probe that only delivers a stream: bringUp() selects the decoder, creates the queues,
 * pulses the reset line, binds the single source and sends a gain correction for every channel.
 */
#include "probe/gen2/vintaroprobe.h"

#include "core/wait.h"
#include "device/bscport.h"

namespace Karvelonite {
namespace {

constexpr ProbeStream kStream{.property = {/*bits*/ 10, /*adcs*/ 32, /*rate*/ 390'000,
                                           /*samplesOfEachAdc*/ 12, /*sources*/ 1},
                              .decoder = PSBDecoderType::Vintaro,
                              .emptiedOnArming = false};

constexpr auto kResetPulse = 20ms;

} // namespace

vintaro_probe::vintaro_probe(flex& parent) : streamingprobe(parent, std::nullopt, kStream) {}

void vintaro_probe::bringUp()
{
    GetPort().setPSBDecoder(kStream.decoder);
    createQueues();
    Origin{"vintaro_probe", "OnOpen"}.trace("Toggle REC_NRESET");
    pulseResetLine(kResetPulse, /*settling*/ 0ms);
    bindSource(SOURCE_AP);
    // 1.0 is the neutral factor, so the gain correction alters no sample.
    for (int channel = 0; channel < kChannelCount; ++channel)
        sendCorrection(channel, CalibrationType::apGain, 1.0);
}

} // namespace Karvelonite
