/*
 * Reads and writes the calibration values that the FPGA keeps for each channel of a probe. set()
 * and get() both call locate(), which picks the register region by the port's decoder and dock,
 * checks type and channel, and returns the field's address. Gains are stored negated in Q2.14,
 * while offsets and thresholds are integers that share a register word.
 */
#include "basestation/common/channelcalibration.h"

#include "basestation/common/fpgaport.h"
#include "basestation/common/registers.h"
#include "core/numeric.h"

#include <array>
#include <bit>

namespace Karvelonite {
namespace {

constexpr std::uint32_t kGain = bits(15, 0);
constexpr std::uint32_t kOffset = bits(15, 10);
constexpr std::uint32_t kThreshold = bits(9, 0);
// Offset takes 6 bits and threshold 10. The build stops if these masks and the declared widths
// drift apart.
static_assert(std::popcount(kOffset) == kOffsetBits && std::popcount(kThreshold) == kThresholdBits);

/// The field of a region's first channel, by CalibrationType.
constexpr std::array<Field, 6> kFields{{
    {0x7000'0000, kGain},
    {0x7000'0800, kGain},
    {0x7000'1000, kOffset},
    {0x7000'1800, kOffset},
    {0x7000'1000, kThreshold},
    {0x7000'1800, kThreshold},
}};

constexpr std::uint32_t kRegionSize = 0x1'0000;
constexpr std::uint32_t kFirstGenerationRegion = 0x2'0000;
constexpr std::uint32_t kKr2mRegions = 0x3'0000;
constexpr std::uint32_t kKrm2Regions = 0x6'0000;

/// A run of equal regions that holds the channels of one probe.
struct Regions
{
    std::uint32_t first;
    int channelsEach;
    int count;
    bool firstGeneration;
};

// The dock selects a region only for decoders with one region per dock: a Kr2m probe on dock 1
// uses 0x30000, on another dock 0x40000. KRM2c spreads one probe over four regions and, like the
// first generation, ignores the dock. Decoders without calibration registers give nothing.
std::optional<Regions> regionsOf(PSBDecoderType decoder, int dock)
{
    const std::uint32_t ofDock = dock == 1 ? 0 : kRegionSize;
    switch (decoder) {
    case PSBDecoderType::Kr1:
    case PSBDecoderType::Qel: return Regions{kFirstGenerationRegion, 512, 1, true};
    case PSBDecoderType::Kr2m: return Regions{kKr2mRegions + ofDock, 1024, 1, false};
    case PSBDecoderType::KRM2b: return Regions{kKrm2Regions + ofDock, 1024, 1, false};
    case PSBDecoderType::KRM2c: return Regions{kKrm2Regions, 384, 4, false};
    default: return std::nullopt;
    }
}

bool isLfp(CalibrationType type)
{
    return type == CalibrationType::lfpGain || type == CalibrationType::lfpOffset ||
           type == CalibrationType::lfpThreshold;
}

} // namespace

void ChannelCalibration::set(const ChannelAddress& address, CalibrationType type,
                             double value) const
{
    // No target means that the decoder has no such registers, and the value is then dropped
    // without an error.
    const auto target = locate(address, type, "SetChannelCalibration", "SetKRxChannelCalibration");
    if (!target)
        return;
    // What the field cannot hold would wrap around, and a gain would change its sign.
    if (!holdsCalibration(type, value))
        target->origin.fail(PARAMETER_INVALID, "Calibration value ", exact(value), " of type ",
                            static_cast<std::uint32_t>(type),
                            " does not fit the register of channel ", address.channel, ".");
    const Field& field = target->field;
    // A gain fills its 16 bits alone and can be written whole; 1.0 goes in as -1.0, which is
    // 0xC000. Offset and threshold need modify(), since a plain write to one would wipe out the
    // other.
    if (field.mask == kGain)
        m_station.io().Write(field.address, to_q2_14(-value));
    else
        m_station.io().modify(field, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

std::optional<double> ChannelCalibration::get(const ChannelAddress& address,
                                              CalibrationType type) const
{
    const auto target = locate(address, type, "GetChannelCalibration", "GetKRxChannelCalibration");
    if (!target)
        return std::nullopt;
    const Field& field = target->field;
    const auto code = static_cast<std::uint16_t>(m_station.io().read(field));
    // Undoes the negation made in set(), so a gain reads back with the sign it was given.
    return field.mask == kGain ? -from_q2_14(code) : code;
}

std::optional<ChannelCalibration::Target>
ChannelCalibration::locate(const ChannelAddress& address, CalibrationType type,
                           std::string_view function, std::string_view krxFunction) const
{
    const FpgaPort& port = FpgaPort::of(m_station, indexOf(address.port));
    const std::optional<Regions> regions = regionsOf(port.decoder(), address.dock);
    if (!regions)
        return std::nullopt;

    // The origin is chosen before the checks, because their failures are reported under the name
    // of the function it holds.
    const bool secondGeneration = !regions->firstGeneration;
    const Origin origin{m_className,
                        secondGeneration && m_hasKRxFunctions ? krxFunction : function};
    const auto typeNumber = static_cast<std::uint32_t>(type);
    // As the number is unsigned, one comparison also catches negative types before kFields is
    // indexed. Second-generation regions have no LFP fields: 1024 channels of 4 bytes take 0x1000
    // bytes, which runs over the fields that kFields places 0x800 higher.
    if (typeNumber >= kFields.size() || (secondGeneration && isLfp(type)))
        origin.fail(NOTSUPPORTED, "Channel calibration type ", typeNumber, " is not supported.");
    // The limit covers the whole run, so 4 * 384 = 1536 channels for KRM2c. A channel beyond it
    // would reach into registers of something else.
    if (address.channel < 0 || address.channel >= regions->count * regions->channelsEach)
        origin.fail(WRONG_CHANNEL, "Channel ", address.channel, " has no calibration register.");

    // Channel 400 of a KRM2c probe lies in region 400 / 384 = 1, at 0x70000, and is channel 16
    // there, so its word is at 0x40. With type 0 and before the port's offset, that makes
    // 0x70070040.
    const std::uint32_t region =
        regions->first + kRegionSize * (address.channel / regions->channelsEach);
    const std::uint32_t word = 4 * (address.channel % regions->channelsEach);
    return Target{kFields[typeNumber] + reg::ofPort(port.index()) + region + word, origin};
}

} // namespace Karvelonite
