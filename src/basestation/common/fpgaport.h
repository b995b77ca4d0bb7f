#pragma once

#include "device/bscport.h"
#include "transport/regio.h"

#include <span>
#include <string_view>

namespace Karvelonite {

inline constexpr std::array kMultiprobeDecoders{PSBDecoderType::none,  PSBDecoderType::Kr1,
                                                PSBDecoderType::Qel,   PSBDecoderType::Kr2m,
                                                PSBDecoderType::KRM2b, PSBDecoderType::KRM2c};

/// What sets the ports of one kind of basestation apart.
struct PortModel
{
    std::string_view className; ///< under which it logs
    std::span<const PSBDecoderType> decoders;
    bool packsInADCMode;
    bool hasSyncPattern;
};

/// A port as the acquisition logic has it: a UART, a control register, and a view of the probe's
/// serial bus. A variant adds how it is powered, opened and closed.
class FpgaPort : public bscport
{
public:
    /// For a basestation whose ports are all of this class.
    static FpgaPort& of(basestation& station, int index);

    bool isADCMode() const final { return m_adcMode; }
    bool IsPackedEnabled() final;
    void EnableScaling(bool enable) final;
    void setPSBDecoder(PSBDecoderType decoder) final;
    std::uint32_t readPSB() final;
    void setSyncPattern(const SyncPattern& pattern) final;
    SyncPattern getSyncPattern() final;

    PSBDecoderType decoder() const { return m_decoder; }
    /// Drives the probes' reset line. The decoder runs only while it is released.
    void setREC_NRESET(bool released);

protected:
    FpgaPort(basestation& station, int index, const PortModel& model);

    bool setDataMode(kr_datamode_t mode) final;

    /// Brings the control register in line with the flags, and waits if that changes it.
    void CommitOperationMode();
    /// No decoder, probes in reset, ADC mode off. Touches no hardware.
    void forgetOperationMode() noexcept;
    /// Clears the control register without waiting.
    void clearControlRegister();

    regIO& io() const;

private:
    std::uint32_t controlWord() const;
    std::uint32_t decoderCode() const;

    PortModel m_model;
    PSBDecoderType m_decoder = PSBDecoderType::none;
    bool m_released = false;
    bool m_adcMode = false;
    bool m_scaling = true;
};

} // namespace Karvelonite
