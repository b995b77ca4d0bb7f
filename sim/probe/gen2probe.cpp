/*
 * Builds a probe from the table row for its type: the ASICs and the flex EEPROM go onto one chip
 * bus, and the EEPROM is burned with both identities in the layout that the decoder calls for.
 * After that, feeds() asks the ASICs for their signals while the recording is released.
 */
#include "sim/probe/gen2probe.h"

namespace sim {
namespace {

using Shanks = Gen2Asic::Shanks;

struct Model
{
    const char* productNumber;
    Decoder decoder;
    Shanks shanks;
    std::uint8_t eepromAddress;
    std::vector<std::uint8_t> asicAddresses;
};

/// In the order of Gen2Probe::Type.
const Model& modelOf(Gen2Probe::Type type)
{
    // The enum value is the index, so rows and enumerators must move together: kr2m2c is 4 and
    // picks the last row.
    static const Model kModels[]{
        {"KR3575", Decoder::kr2m, Shanks::four, 0xA0, {0xE0}},
        {"KR3555", Decoder::kr2m, Shanks::one, 0xA0, {0xE0}},
        {"KR3579", Decoder::kr2m2b, Shanks::four, 0xA0, {0x20}},
        {"KR3559", Decoder::kr2m2b, Shanks::one, 0xA0, {0x20}},
        {"KR3535", Decoder::kr2m2c, Shanks::oneStraight, 0xA8, {0x20, 0x60, 0xA0, 0xE0}},
    };
    return kModels[static_cast<int>(type)];
}

} // namespace

// m_flexEeprom is initialised from m_decoder, so the class must go on declaring m_decoder first.
Gen2Probe::Gen2Probe(Type type, std::uint64_t serialNumber)
    : m_decoder(modelOf(type).decoder),
      m_flexEeprom(m_decoder == Decoder::kr2m ? Eeprom::Type::cat24c04 : Eeprom::Type::bu9889gul)
{
    const Model& model = modelOf(type);
    const auto generation =
        m_decoder == Decoder::kr2m ? Gen2Asic::Generation::kr2m : Gen2Asic::Generation::base;
    // Leaves four seeds to a serial number, as many as the longest address list needs: number 5
    // has 20 to 23, number 6 starts at 24.
    auto seed = static_cast<std::uint32_t>(serialNumber * 4);
    for (const std::uint8_t address : model.asicAddresses)
        chips().attach(address, m_asics.emplace_back(generation, model.shanks, seed++));

    m_flexEeprom.attachTo(chips(), model.eepromAddress);
    burnFlexIdentity({"KRM_FLEX_01", 0, 2, 3});
    burnProbeIdentity({model.productNumber, serialNumber});
}

void Gen2Probe::burnFlexIdentity(const Identity& identity)
{
    if (m_decoder == Decoder::kr2m)
        return m_flexEeprom.burn(0, identity.record());
    m_flexEeprom.burnByte(0x10, identity.majorVersion);
    m_flexEeprom.burnByte(0x11, identity.minorVersion);
    m_flexEeprom.burnText(0x20, identity.productNumber, 20);
}

void Gen2Probe::burnProbeIdentity(const Identity& identity)
{
    if (m_decoder == Decoder::kr2m)
        return m_flexEeprom.burn(0x40, identity.record());
    m_flexEeprom.burnNumber(0, identity.serialNumber);
    m_flexEeprom.burnText(0x40, identity.productNumber, m_decoder == Decoder::kr2m2c ? 40 : 20);
}

std::vector<Feed> Gen2Probe::feeds() const
{
    constexpr int kAdcs = 24;
    std::vector<Feed> feeds;
    // An ASIC without a signal is left out, but the others keep their index as source, so the
    // numbers may have gaps.
    for (int source = 0; recordingReleased() && source < asicCount(); ++source)
        if (const auto signal = m_asics[source].signal())
            feeds.push_back({source, m_decoder, kAdcs, *signal});
    return feeds;
}

} // namespace sim
