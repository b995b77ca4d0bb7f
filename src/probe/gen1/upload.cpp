/*
 * Turns the stored reference and channel settings into register images and shifts them into the
 * ASIC. A commit first brings the shank connections and gain corrections up to date, then writes
 * the shank chain where the wiring is not fixed, then the two base chains, and ends with the
 * offset corrections. The chains share one upload routine, which can verify an image by shifting
 * it in a second time.
 */
#include "probe/gen1/gen1probe.h"

namespace Karvelonite {

using namespace gen1;

void gen1probe::CommitConfiguration(bool readCheck)
{
    // This changes the shank's image, so it has to come before SR_CHAIN1 is written from it.
    updateconfigurationbits();
    pushGainCorrection();
    if (m_model.wiring != ShankWiring::fixed) {
        // The shank chain goes up unchecked whatever the caller asked; readCheck only adds a trace
        // line here and takes effect on the two base chains.
        writeSRChain(SR_CHAIN1, m_shank.image().bytes(), false);
        if (readCheck)
            origin("CommitConfiguration")
                .trace("[ASIC Bug Workaround] readcheck on SR_CHAIN1 ignored.");
    }
    writeSRChain(SR_CHAIN2, m_base.evenChain().bytes(), readCheck);
    writeSRChain(SR_CHAIN3, m_base.oddChain().bytes(), readCheck);
    setOffsetCorrection();
}

/// A reference electrode is connected for as long as any channel uses it.
void gen1probe::updateconfigurationbits()
{
    const auto used = [&](channelreference_t type) { return m_base.referenceCount(type) != 0; };
    m_shank.connectExternalReference(used(REF_EXT));
    m_shank.connectTipReference(used(REF_TIP));
    // With no users left the bank mask is 0, which drops the internal reference.
    if (m_model.wiring == ShankWiring::banks)
        m_shank.selectInternalReference(used(REF_INT) ? m_base.internalBanks() : 0);
    if (m_model.referenceReport)
        reportReferences(*m_model.referenceReport);
}

void gen1probe::reportReferences(const ReferenceReport& report) const
{
    const Origin log = origin(report.function);
    const auto reportSwitches = [&](int users, const char* reference, const char* switches) {
        const char* const state = users ? " enabled" : " disabled";
        if (report.switchStateOnOwnLine) {
            log.trace(users, " channels use ", reference, " electrode reference");
            log.trace("  -> ", switches, state);
        } else {
            log.trace(users, " channels use ", reference, " electrode reference. ", switches,
                      state);
        }
    };
    reportSwitches(m_base.referenceCount(REF_EXT), "EXT", "ExtElectrode1/2");
    reportSwitches(m_base.referenceCount(REF_TIP), "TIP", "TipElectrode1/2");

    if (const int users = m_base.referenceCount(REF_INT))
        log.trace(users,
                  " channels have internal references selected. Connecting to internal reference ",
                  report.beforeBanks, FormatBankMask(m_base.internalBanks()), ".");
    else
        log.trace("no internal references selected");
}

void gen1probe::writeSRChain(Chain chain, ConstBytes image, bool readCheck)
{
    // A full length of zeros pushes the previous contents out before the real image enters.
    if (chain.reg == SR_CHAIN1.reg && m_model.flushesShankChain)
        shiftIn(chain, std::vector<std::uint8_t>(image.size()));
    shiftIn(chain, image);
    if (!readCheck)
        return;

    // The second pass pushes the first copy out, and SR_OUT then tells whether it came out intact.
    // The chain ends up holding the same image.
    shiftIn(chain, image);
    const std::uint8_t status = device().read(STATUS);
    const Origin log = origin("writeSRChain");
    log.trace("SR upload readcheck status: ", hex0x(status), ".");
    if (!(status & SR_OUT))
        log.fail(ERROR_SR_CHAIN, "SRChain ", chain.number,
                 " readback failed (status SR_OUT not set)");
}

void gen1probe::shiftIn(Chain chain, ConstBytes image)
{
    // The length is split into low and high byte: 300 bytes give 0x2C and 0x01.
    device().write(SR_LENGTH1, static_cast<std::uint8_t>(image.size()));
    device().write(SR_LENGTH2, static_cast<std::uint8_t>(image.size() >> 8));
    // The ASIC shifts a byte's most significant bit in first.
    for (const std::uint8_t byte : image)
        device().write(chain.reg, reverse_bits8(byte));
}

} // namespace Karvelonite
