#pragma once

#include "core/log.h"
#include "device/psb.h"
#include "probe/gen1/registers.h"

#include <optional>
#include <span>

namespace Karvelonite {

/// How electrodes reach the channels.
enum class ShankWiring
{
    fixed,  ///< one to one; there is no shank chain
    banks,  ///< each channel chooses among its own electrodes
    groups, ///< groups of channels are switched together
};

/// How a commit tells which references are in use.
struct ReferenceReport
{
    const char* function;
    bool switchStateOnOwnLine = true;
    const char* beforeBanks = "bank ";
};

/// How a gain file's row is refused for its index, which stands between the two texts.
struct GainRowRefusal
{
    Origin origin;
    KR_ErrorCode code = PARAMETER_INVALID;
    const char* before = "Electrode";
    const char* after = " out of bound";
    /// What the index counts, where a row is refused for one of its factors.
    const char* index = "Electrode";
};

/// What tells one first-generation probe from another. A class states where it is not the default.
struct Gen1Model
{
    const char* className; ///< in log lines

    int channelCount = 384;
    /// The ASIC's channel behind each of the probe's; empty where they are the same.
    std::span<const std::uint8_t> channelMap = {};
    int electrodeCount = 384;
    ShankWiring wiring = ShankWiring::fixed;
    bool hasInternalReference = true;

    PSBDecoderType portDecoder = PSBDecoderType::Kr1;
    PSBDecoderType streamDecoder = PSBDecoderType::Kr1;
    /// Starts on the headstage's start-up voltage, and goes on to its streaming voltage.
    bool stepsSupply = false;
    /// The shank chain is filled with zeros before each upload.
    bool flushesShankChain = false;
    bool appliesGainFile = true;
    bool keepsGainFileAtOpen = false;
    bool initializesADCs = true;

    Origin channelCheck;
    /// Whether that check also guards the gains, standby and filter, ahead of KR1BaseConfig's.
    bool checksChannelFirst = false;
    Origin referenceCheck{"probe", "validatereference"};
    bool checksReferenceShank = false;
    GainRowRefusal gainRowRefusal;
    std::optional<ReferenceReport> referenceReport = {};
    bool warnsOfUnknownSource = false;

    /// The register that the read-back test plays with.
    std::uint8_t TEST_REG = gen1::SR_LENGTH1;
    /// How many packets the bus test reads behind those that it discards.
    int busTestPackets = 1;
};

} // namespace Karvelonite
