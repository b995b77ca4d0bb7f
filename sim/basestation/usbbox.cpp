/*
 * Builds the register map of a USB box and ties its parts together. Commands arm the stream or the
 * wave player, or pulse the software triggers through the matrix, whose edges come back through
 * onEdge() to start either of them. The lanes for the stream are gathered from the ports and the
 * ADC. For a warm boot the host supplies an image, its length in words and a trigger value, which
 * boot() checks against each other.
 */
#include "sim/basestation/usbbox.h"

#include "sim/core/violation.h"

#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t kFallingEdge = 0x1;

constexpr std::uint32_t kArm = 0x1;
constexpr std::uint32_t kStart = 0x2;
constexpr std::uint32_t kSoftwareTriggers = 0xC;

constexpr int kSourcesPerPort = 4;
/// 34.45 degrees Celsius.
constexpr std::uint32_t kTemperatureWord = 0x9C40;

} // namespace

UsbBox::UsbBox(std::string serial) : UsbDevice(std::move(serial))
{
    registers.map(0x003F'FFF8, {}, [this](std::uint32_t words) { m_bootWords = words; });
    registers.map(0x003F'FFFC, {}, [this](std::uint32_t trigger) { boot(trigger); });
    registers.mapMemory(0x0040'0000, 0x40'0000, m_bootImage);

    registers.mapText(0x4000'0000, firmware.platform);
    registers.map(0x4000'0020, [this] { return firmware.version; });
    registers.map(0x4001'0000, m_control);
    registers.map(
        0x4001'0004, [this] { return m_status; },
        [this](std::uint32_t command) { execute(command); });
    registers.map(0x4001'000C, m_syncHalfPeriod);
    registers.map(
        0x4001'0010, [this] { return m_session; },
        [this](std::uint32_t session) {
            // Only four bits are kept, so a session written as 0x13 reads back as 3, and the
            // stream gets the same value.
            m_session = session & 0xF;
            stream.setSession(static_cast<std::uint8_t>(m_session));
        });

    registers.mapText(0x6000'0000, firmware.probe);
    registers.map(0x6000'0020, m_emulation);
    registers.map(0x6000'0028, m_emulatorSyncPattern);
    registers.map(0x8000'0200, [] { return kTemperatureWord; });
    registers.map(0x8001'0000, AxiIic::kBytes, m_i2c);

    matrix.onEdge = [this](int output, bool rising) { onEdge(output, rising); };
    board.eeprom.burn(0, Identity{"KRDV_BOX", 0, 2, 1}.record());
}

void UsbBox::setSmaInput(bool high)
{
    matrix.drive(BoxMatrix::kSmaInput, high ? BoxMatrix::kSmaInput : 0);
}

std::vector<Lane> UsbBox::lanes()
{
    std::vector<Lane> all;
    // The order is fixed: the lanes of both ports come first, and the ADC's lane, if it has one,
    // is last.
    for (const Port& each : ports)
        for (Lane& lane : each.lanes(kSourcesPerPort))
            all.push_back(std::move(lane));
    if (std::optional<Lane> lane = adc.lane())
        all.push_back(std::move(*lane));
    return all;
}

void UsbBox::execute(std::uint32_t command)
{
    // Arm and start are matched exactly, so they cannot share a word: 0x3 is reported as unknown.
    if (command == kArm) {
        stream.arm();
    } else if (command == kStart) {
        dacs.armPlayer();
    } else if (command != 0 && (command & ~kSoftwareTriggers) == 0) {
        // Trigger bits 2 and 3 move down to bits 0 and 1, so 0x8 drives 2. Going back to 0 at once
        // completes the pulse, and lets the next command make a rising edge again.
        matrix.drive(BoxMatrix::kSoftwareTriggers, command >> 2);
        matrix.drive(BoxMatrix::kSoftwareTriggers, 0);
    } else {
        violation("USB box: unknown command ", hex(command));
    }
    m_status |= command & (kArm | kStart);
}

void UsbBox::onEdge(int output, bool rising)
{
    // With the control bit clear a rising edge triggers the stream, with it set a falling one. The
    // wave player is told of both.
    if (output == BoxMatrix::kAcquisition && rising == !(m_control & kFallingEdge))
        stream.trigger();
    if (output == BoxMatrix::kWavePlayer)
        dacs.onTriggerEdge(rising);
}

void UsbBox::boot(std::uint32_t trigger)
{
    // The length is counted in words of four bytes: an image of 4096 bytes needs 1024. A count of
    // 0 is refused, as it would otherwise match an empty image.
    if (trigger != kBootTrigger || m_bootWords == 0 || m_bootWords != m_bootImage.size() / 4) {
        violation("USB box: boot trigger ", hex(trigger), " for ", m_bootWords, " words of ",
                  m_bootImage.size(), " bytes");
        return;
    }
    // The exchange leaves the image empty, so a second trigger without a new upload fails the
    // length check above.
    bootedImages.push_back(std::exchange(m_bootImage, {}));
    firmware = {};
    stream.stop();
    for (Port& each : ports)
        each.resetLogic();
}

} // namespace sim
