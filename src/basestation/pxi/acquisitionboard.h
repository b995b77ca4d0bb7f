#pragma once

#include "basestation/common/channelcalibration.h"
#include "basestation/common/fpgaport.h"
#include "basestation/common/sourceids.h"
#include "basestation/pxi/bsconnect.h"
#include "core/version.h"

namespace Karvelonite {

/// What sets one kind of connect board apart, besides its supplies.
struct BoardModel
{
    std::string_view className;
    std::string_view identifier; ///< by which its firmware makes itself known
    std::string_view label;      ///< of that firmware, in messages
    Version oldestFirmware;
    SourceNumbering sources;
    bool hasKRxFunctions; ///< see ChannelCalibration

    /// Whether `firmware` is this board's and new enough. One that is too old is logged.
    bool accepts(const firmware_Info& firmware, std::uint32_t geographicAddress) const;
};

/// A connect board that runs the acquisition logic.
class AcquisitionBoard : public bsconnect
{
public:
    std::string GetName() const final { return std::string{m_model.className}; }

    void bist_EEPROM() final;
    void writeHandshakeRegister(std::uint8_t session) final;
    void setREC_NRESET(int portIndex, bool released) final;
    std::optional<std::uint8_t> getStreamSourceID(int portIndex, int dockIndex,
                                                  PSBDecoderType decoder,
                                                  streamsource_t source) final;
    void SetChannelCalibration(const ChannelAddress& address, CalibrationType type,
                               double value) final;
    std::optional<double> GetChannelCalibration(const ChannelAddress& address,
                                                CalibrationType type) final;
    double getTemperature() final;

protected:
    AcquisitionBoard(basestation& station, const firmware_Info& firmware, const BoardModel& model);

    /// Ends the emulation and disarms.
    void OnClose() override;

    /// The number of ports that the board reports in these bits, but no more than a slot holds.
    int readPortCount(std::uint32_t mask) const;
    void resetEmulation() const;

private:
    BoardModel m_model;
    ChannelCalibration m_calibration;
};

/// A port of a connect board.
class BoardPort : public FpgaPort
{
protected:
    using FpgaPort::FpgaPort;

    /// Tries once. `origin` logs a deserializer that does not answer.
    bool detectDeserializer(const Origin& origin);
};

} // namespace Karvelonite
