/*
 * Turns the ASIC's mode into what the probe sends. feeds() gives nothing while the probe is muted,
 * held in reset or stopped; otherwise band() builds two feeds whose waveform follows the mode. The
 * noise and oscillator tests yield their waveforms only if measuresAtGain() finds the channels at
 * the expected setting. The shank, channel count and decoder come from a table indexed by probe
 * type.
 */
#include "sim/probe/gen1probe.h"

#include "sim/headstage/singledock.h"

namespace sim {
namespace {

struct Product
{
    const char* number; ///< null where the flex holds no identity
    const char* headstage;
    int shankSwitches;
    int channels = 384;
    Decoder decoder = Decoder::kr1;
};

const Product& productOf(Gen1Probe::Type type)
{
    // In the order of Type, whose value is the index, so a new type needs its row at the same
    // place.
    static constexpr std::array<Product, 8> kProducts{{
        {"KR7575", "KR3_HS_30", 960},
        {nullptr, "KRNH_HS_30", 960, 128, Decoder::qel},
        {nullptr, "KRNH_HS_55", 0},
        {"KR7535", "KR3_HS_30", 2496},
        {"KR7595", "KR3_HS_30", 4416},
        {"KR7755", "KR3_HS_30", 0},
        {"KR7775", "KR3_HS_30", 384},
        {"KR7735", "KR3_HS_30", 0},
    }};
    return kProducts.at(static_cast<std::size_t>(type));
}

} // namespace

// The ASIC is built from the parameter because m_type is declared later and is not set yet.
Gen1Probe::Gen1Probe(Type type) : asic(productOf(type).shankSwitches), m_type(type)
{
    chips().attach(kAsicAddress, asic);
}

Gen1Probe& Gen1Probe::plugInto(Port& port, Type type)
{
    constexpr std::uint64_t kOtherSerialNumber = 3001;
    const Product& product = productOf(type);
    auto& headstage = port.plug(std::make_shared<SingleDockHeadstage>(
        Identity{product.headstage, product.number ? kOtherSerialNumber : kSerialNumber}));
    if (product.number)
        headstage.burnProbeIdentity({product.number, kSerialNumber});
    return headstage.dock(std::make_shared<Gen1Probe>(type));
}

std::vector<Feed> Gen1Probe::feeds() const
{
    if (mute || !recordingReleased() || asic.mode() == Gen1Asic::Mode::stopped)
        return {};
    return {band(0, 30'000, apNoise), band(1, 2500, lfpNoise)};
}

Feed Gen1Probe::band(int source, int packetsPerSecond, const std::variant<Noise, Sine>& noise) const
{
    const Product& product = productOf(m_type);
    // The constant 0 stands unless a case below replaces it, as in idle calibration.
    Signal signal{10, product.channels, packetsPerSecond, Pattern{{0}}, flatChannels};
    switch (asic.mode()) {
    case Gen1Asic::Mode::recording:
        signal.waveform = Recording{static_cast<std::uint32_t>(source)};
        break;
    case Gen1Asic::Mode::digitalTest: signal.waveform = Pattern{{0x155, 0x2AA}}; break;
    case Gen1Asic::Mode::noiseTest:
        if (measuresAtGain(6))
            std::visit([&](const auto& pickedUp) { signal.waveform = pickedUp; }, noise);
        break;
    case Gen1Asic::Mode::oscillator:
        if (measuresAtGain(0))
            signal.waveform = oscillator;
        // A dead electrode matters only while its switch is closed: 400 then flattens channel 16.
        for (const int electrode : deadElectrodes)
            if (asic.shank().switches.at(electrode))
                signal.flatChannels.push_back(electrode % Gen1Asic::kChannels);
        break;
    default: break;
    }
    return {source, product.decoder, 32, std::move(signal)};
}

bool Gen1Probe::measuresAtGain(int code) const
{
    constexpr int kReferenceChannel = 191;
    const Gen1Asic::Channel wanted{Gen1Asic::Reference::external, code, code};
    // Standby and filter must be off too, as `wanted` has their defaults. A probe with 128
    // channels never reaches the reference channel.
    for (int channel = 0; channel < productOf(m_type).channels; ++channel)
        if (channel != kReferenceChannel && asic.channel(channel) != wanted)
            return false;
    return true;
}

std::uint32_t Gen1Probe::psbWord()
{
    constexpr std::uint32_t kSync = 0x8000;
    const bool beats = heartbeatPeriod > 0s && asic.mode() != Gen1Asic::Mode::stopped;
    // `beats` is tested first, so a zero period never becomes a divisor. With a period of 1 s,
    // Sync is high for the first 500 ms of each second.
    return beats && now() % heartbeatPeriod < heartbeatPeriod / 2 ? kSync : 0;
}

} // namespace sim
