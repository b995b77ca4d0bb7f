/*
 * Describes the two kinds of probe behind the nhp1 headstages as constant models, and binds
 * electrodes for the one that has a shank. There, a caller's channel is remapped to an ASIC
 * channel before the shank chain sees it. Both kinds take their serial number from the headstage
 * and share the way gain and reference errors are reported.
 */
#include "probe/gen1/nhp1probe.h"

#include "device/headstage.h"

namespace Karvelonite {
namespace {

// clang-format off
constexpr std::array<std::uint8_t, 128> nhp1ChannelRemapTable{
      5,   9,  13,  17,  21,  25,  29,  33,  37,  41,  49,   1,  59,  61,  63,  53,
     57, 102,  55, 114, 106,  45, 118, 110,  51, 122,   3, 126,   7,  11,  15,  19,
     23,  27,  31,  35,  39,  43,  47, 120, 104,  92, 124, 100,  88,  98,  96,  84,
     94, 108,  80,  86, 112,  76,  82, 116,  72,  90,  70,  68,  78,  66,  64,  74,
     62,  60,  46,  58,  56,  50,  54,  52,  42,   8,  48,  34,  12,  44,  38,  16,
     40,  30,  28,  36,   0,  24,  32,   4,  20,  83,  87,  91,  95,  99, 103, 107,
    111, 115, 119, 123,   2, 127,   6,  79,  18,  10,  81,  22,  14,  75,  26,  69,
     73,  67,  65,  71, 125,  77,  85,  89,  93,  97, 101, 105, 109, 113, 117, 121,
};
// clang-format on

constexpr const char* kFamily = "nhp1_probe_base";
constexpr GainRowRefusal kGainRowRefusal{.origin = {kFamily, "setGainCorrection"}};
constexpr ReferenceReport kReferenceReport{.function = "updateconfigurationbits",
                                           .beforeBanks = "bank mask "};

// The channel count is the size of the table, so the two cannot drift apart. The entries are ASIC
// channels: channel 0 becomes 5 and channel 11 becomes 1.
constexpr Gen1Model kModel{
    .className = kFamily,
    .channelCount = nhp1ChannelRemapTable.size(),
    .channelMap = nhp1ChannelRemapTable,
    .electrodeCount = 960,
    .wiring = ShankWiring::banks,
    .portDecoder = PSBDecoderType::Qel,
    .streamDecoder = PSBDecoderType::Qel,
    .channelCheck = {"nhp1_probe", "validate_and_remap_channel_index"},
    .checksChannelFirst = true,
    .referenceCheck = {kFamily, "ValidateReference"},
    .gainRowRefusal = kGainRowRefusal,
    .referenceReport = kReferenceReport,
};

// Names no channel count, map or wiring, so the defaults of Gen1Model hold for these.
constexpr Gen1Model kCustomModel{
    .className = kFamily,
    .electrodeCount = 960,
    .hasInternalReference = false,
    .streamDecoder = PSBDecoderType::Qel,
    .channelCheck = {"nhp1_custom_probe", "validate_and_remap_channel_index"},
    .checksChannelFirst = true,
    .referenceCheck = {"nhp1_custom_probe", "ValidateReference"},
    .gainRowRefusal = kGainRowRefusal,
    .referenceReport = kReferenceReport,
};

} // namespace

std::uint64_t nhp1_probe_base::GetSerialNumber()
{
    return GetHeadstage().getSerialNumber();
}

nhp1_probe::nhp1_probe(flex& parent) : nhp1_probe_base(parent, kModel) {}

/// Its channels all lie below the reference channel, and so have every bank.
void nhp1_probe::BindElectrode(int channel, ElectrodeSelection electrode)
{
    // The switches are numbered by ASIC channel, so the caller's number must not reach the shank.
    // Channel 0 with bank B ends as connect(5, 0b10), which closes switch 389 and opens 5 and 773.
    const int asicChannel = validate_and_remap_channel_index(channel);
    checkSingleShank(electrode.shank, here());
    // The mask of all banks is 0b111 here, so any mask with a higher bit, such as 0b1000, compares
    // greater and is refused.
    if (electrode.banks > shank().banks())
        fail(WRONG_BANK, "invalid electrode bank selection", FormatBankMask(electrode.banks),
             ". Only bank A/B/C are valid.");
    shank().connect(asicChannel, electrode.banks);
}

nhp1_custom_probe::nhp1_custom_probe(flex& parent) : nhp1_probe_base(parent, kCustomModel) {}

} // namespace Karvelonite
