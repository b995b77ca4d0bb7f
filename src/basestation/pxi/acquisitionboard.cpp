/*
 * Implements what connect boards with the acquisition logic share, with a BoardModel supplying the
 * differences. Calls for a port go through the station to its FpgaPort, calibration goes to
 * ChannelCalibration, and stream numbers come from the model's SourceNumbering. Arming and
 * disarming use the same handshake, which has to succeed before a session number is written, and
 * closing ends with the number that means no session.
 */
#include "basestation/pxi/acquisitionboard.h"

#include "basestation/common/everystep.h"
#include "basestation/common/registers.h"
#include "basestation/pxi/boardregisters.h"
#include "basestation/pxi/flashlayout.h"
#include "core/text.h"
#include "core/wait.h"

namespace Karvelonite {
namespace {

constexpr auto kHandshakeTimeout = 1s;
constexpr auto kProbeResetSettling = 20ms;

using TestWords = std::array<std::uint32_t, 2>;
constexpr TestWords kErasedWords{0xFFFF'FFFF, 0xFFFF'FFFF};
constexpr TestWords kTestPattern{0x0ABC'DEF0, 0x1234'5678};

void expectTestWords(flashdevice& flash, const TestWords& expected, const Origin& origin)
{
    TestWords found{};
    flash.read(flashlayout::boardSelfTest, bytesOf(found));
    // Compares word by word and fails at the first difference, with the expected and the found
    // value in the message.
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i] != expected[i])
            origin.fail(READBACK_ERROR, "BSC Flash sector erase bist failed (expected ",
                        hex0x(expected[i]), ", but ", hex0x(found[i]), " found)");
}

} // namespace

bool BoardModel::accepts(const firmware_Info& firmware, std::uint32_t geographicAddress) const
{
    // Another board's firmware is no error, so this refusal is silent. The caller sees false in
    // both cases, and only the log tells an old version from a foreign name.
    if (fieldText(firmware.name) != identifier)
        return false;
    if (Version::of(firmware) >= oldestFirmware)
        return true;
    Origin{className, "TryCreate"}.error(
        "Slot ", geographicAddress, ": ", label,
        " FPGA firmware version mismatch. Current version: ", Version::of(firmware),
        ", but expected ", oldestFirmware, " or greater");
    return false;
}

// The model is copied, but its names are string views, here and in the calibration, so the text
// behind them has to outlive the board.
AcquisitionBoard::AcquisitionBoard(basestation& station, const firmware_Info& firmware,
                                   const BoardModel& model)
    : bsconnect(station, firmware),
      m_model(model),
      m_calibration(station, model.className, model.hasKRxFunctions)
{}

void AcquisitionBoard::OnClose()
{
    // The two steps are independent: the board is disarmed even if switching the emulation off
    // fails, and the first failure is thrown afterwards.
    runEveryStep([&] { ConfigureEmulationMode(SlotEmulationMode::Off); },
                 [&] { writeHandshakeRegister(kNoSession); });
}

int AcquisitionBoard::readPortCount(std::uint32_t mask) const
{
    const std::uint32_t reported = io().read({board::portCount, mask});
    // The limit keeps a nonsensical register value, such as all ones, from yielding more ports
    // than a station can have.
    return static_cast<int>(std::min<std::uint32_t>(reported, basestation::kMostPorts));
}

void AcquisitionBoard::resetEmulation() const
{
    Origin{m_model.className, "OnOpen"}.trace("Reset slot emulation mode and type");
    station().resetEmulation();
}

void AcquisitionBoard::bist_EEPROM()
{
    const Origin origin{m_model.className, "bist_EEPROM"};
    // The order matters: programming flash can only clear bits, so the sector is erased and
    // checked for all ones before the pattern goes in. Whatever the self-test sector held is lost,
    // and the pattern stays there afterwards.
    open();
    flashdevice flash = openFlash();
    flash.reset();
    flash.eraseSector(flashlayout::boardSelfTest);
    expectTestWords(flash, kErasedWords, origin);
    flash.write(flashlayout::boardSelfTest, bytesOf(kTestPattern));
    expectTestWords(flash, kTestPattern, origin);
}

void AcquisitionBoard::writeHandshakeRegister(std::uint8_t session)
{
    // Each attempt repeats the request before it looks at the ready bit, so a board that missed an
    // earlier one gets another chance until the second is over.
    const auto answers = [&] {
        io().Write(board::handshake, 1);
        return io().read(board::ready);
    };
    pollUntil(kHandshakeTimeout, "the connect board's handshake", answers,
              Origin{m_model.className, "writeHandshakeRegister"});
    io().Write(board::session, session);
}

void AcquisitionBoard::setREC_NRESET(int portIndex, bool released)
{
    // The port must be an FpgaPort, or the cast in FpgaPort::of throws. The 20 ms here come on top
    // of the port's own 60 ms, and also pass when the line did not change.
    FpgaPort::of(station(), portIndex).setREC_NRESET(released);
    sleep_ms(kProbeResetSettling);
}

std::optional<std::uint8_t> AcquisitionBoard::getStreamSourceID(int portIndex, int dockIndex,
                                                                PSBDecoderType decoder,
                                                                streamsource_t source)
{
    // With 4 numbers per port, for example, dock index 1 of port index 2 gets 2 * 4 + 1 = 9 under
    // the Kr2m decoder. A combination without a stream gives nothing.
    return m_model.sources.idOf(portIndex, dockIndex, decoder, source);
}

void AcquisitionBoard::SetChannelCalibration(const ChannelAddress& address, CalibrationType type,
                                             double value)
{
    m_calibration.set(address, type, value);
}

std::optional<double> AcquisitionBoard::GetChannelCalibration(const ChannelAddress& address,
                                                              CalibrationType type)
{
    return m_calibration.get(address, type);
}

double AcquisitionBoard::getTemperature()
{
    return readDieTemperature(io(), board::temperature);
}

bool BoardPort::detectDeserializer(const Origin& origin)
{
    // The result is passed on rather than thrown, so the caller decides whether a port can do
    // without.
    const bool found = link().deserializer().detect();
    if (!found)
        origin.error("Deserializer not detected");
    return found;
}

} // namespace Karvelonite
