/*
 * Keeps a port's operating mode as a few flags and derives the whole control register from them.
 * The setters change a flag and call CommitOperationMode, which composes the word and touches the
 * hardware only where the register differs. forgetOperationMode resets flags alone and
 * clearControlRegister the register alone, so flags and hardware can disagree after either until
 * the next commit. Sync patterns and the serial-bus word bypass the flags and go straight to
 * registers at the port's offset.
 */
#include "basestation/common/fpgaport.h"

#include "basestation/common/registers.h"
#include "core/scopeexit.h"
#include "core/wait.h"
#include "device/basestation.h"

#include <algorithm>

namespace Karvelonite {
namespace {

constexpr auto kControlSettling = 60ms;

std::shared_ptr<dev_uart> uartOf(basestation& station, int index)
{
    return std::make_shared<drv_uart_blockram>(station.sharedIO(),
                                               reg::portUart + reg::ofPort(index));
}

} // namespace

FpgaPort::FpgaPort(basestation& station, int index, const PortModel& model)
    : bscport(station, uartOf(station, index), index), m_model(model)
{}

FpgaPort& FpgaPort::of(basestation& station, int index)
{
    // The cast is to a reference, so a port of another class ends in std::bad_cast and not in a
    // null pointer.
    return dynamic_cast<FpgaPort&>(station.getPort(index));
}

regIO& FpgaPort::io() const
{
    return getBasestation().io();
}

bool FpgaPort::IsPackedEnabled()
{
    return io().read(reg::portPacked + reg::ofPort(index()));
}

void FpgaPort::EnableScaling(bool enable)
{
    m_scaling = enable;
    CommitOperationMode();
}

bool FpgaPort::setDataMode(kr_datamode_t mode)
{
    // Any other mode counts as accepted: the answer is true, and neither flags nor register
    // change.
    if (mode != DATAMODE_ELECTRODE && mode != DATAMODE_ADC)
        return true;

    // The cached mode stays the old one after a failure, and the register must agree with it.
    const ScopeFailure undo{[this, scaling = m_scaling, adcMode = m_adcMode] {
        // The flags go back first, because the commit computes its word from them.
        m_scaling = scaling;
        m_adcMode = adcMode;
        tolerate<std::exception>([this] { CommitOperationMode(); });
    }};
    // This commits with the old ADC flag, so going from electrode to ADC mode takes two writes and
    // two waits of 60 ms: first scaling goes off, then the ADC bit goes on.
    EnableScaling(mode == DATAMODE_ELECTRODE);
    m_adcMode = mode == DATAMODE_ADC;
    CommitOperationMode();
    return true;
}

void FpgaPort::setPSBDecoder(PSBDecoderType decoder)
{
    if (std::ranges::count(m_model.decoders, decoder) == 0)
        Origin{m_model.className, "setPSBDecoder"}.fail(
            PARAMETER_INVALID, "PSB Decoder not supported on this platform: ", decoder);
    // Assigned only after the check, so a refused decoder leaves the old one in force. With the
    // probes in reset the choice is just remembered, since controlWord then inserts 0.
    m_decoder = decoder;
    CommitOperationMode();
}

void FpgaPort::setREC_NRESET(bool released)
{
    m_released = released;
    CommitOperationMode();
}

std::uint32_t FpgaPort::readPSB()
{
    return io().Read(reg::psbWord + reg::ofPort(index()));
}

void FpgaPort::setSyncPattern(const SyncPattern& pattern)
{
    if (m_model.hasSyncPattern)
        writeSyncPattern(io(), reg::portSyncPattern + reg::ofPort(index()), pattern);
    else
        bscport::setSyncPattern(pattern);
}

SyncPattern FpgaPort::getSyncPattern()
{
    return m_model.hasSyncPattern
               ? readSyncPattern(io(), reg::portSyncPattern + reg::ofPort(index()))
               : bscport::getSyncPattern();
}

void FpgaPort::CommitOperationMode()
{
    Origin{m_model.className, "CommitOperationMode"}.trace(
        "REC_NRESET ", m_released, ", ADCmode: ", m_adcMode, ", PSBDecoder: ", m_decoder);

    const std::uint32_t address = reg::portControl + reg::ofPort(index());
    const std::uint32_t word = controlWord();
    // The word is built up from zero, so a stray bit outside the known fields also counts as a
    // difference and gets cleared. An unchanged mode costs one read and no wait.
    if (io().Read(address) != word) {
        io().Write(address, word);
        sleep_ms(kControlSettling);
    }
}

// Scaling is left out on purpose of the reset: m_scaling keeps its last value.
void FpgaPort::forgetOperationMode() noexcept
{
    m_decoder = PSBDecoderType::none;
    m_released = false;
    m_adcMode = false;
}

void FpgaPort::clearControlRegister()
{
    io().Write(reg::portControl + reg::ofPort(index()), 0);
}

std::uint32_t FpgaPort::controlWord() const
{
    // A port without emulation, in reset, with scaling on and ADC mode off gives 0x30, which is
    // bit 4 for scaling and bit 5 for packing. In ADC mode with scaling off, a model that does not
    // pack there gives 0x100.
    std::uint32_t word = reg::portEmulated.insert(0, isEmulated());
    word = reg::portDecoder.insert(word, m_released ? decoderCode() : 0);
    word = reg::portScaling.insert(word, m_scaling);
    word = reg::portPacked.insert(word, m_model.packsInADCMode || !m_adcMode);
    return reg::portADCMode.insert(word, m_adcMode);
}

/// The register numbers the decoders as the type does.
std::uint32_t FpgaPort::decoderCode() const
{
    // In ADC mode the register gets Kr1's number for a Qel probe, while decoder() goes on
    // answering Qel.
    const bool rawQel = m_decoder == PSBDecoderType::Qel && m_adcMode;
    return static_cast<std::uint32_t>(rawQel ? PSBDecoderType::Kr1 : m_decoder);
}

} // namespace Karvelonite
