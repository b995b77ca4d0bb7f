/*
 * Models a headstage port: its registers, the way of control frames to the chips, and the choice
 * of lanes to stream. A frame from m_channel goes to deliver(), which hands it to the
 * deserializer, the serializer or a device behind that. Lanes are worked out afresh on each call
 * of lanes(), from the control register, the state of the link and the headstage's feeds. Supply
 * and control value are kept here, so that connect() can apply them to whatever is plugged in
 * later.
 */
#include "sim/link/port.h"

#include "sim/core/violation.h"

#include <bit>

namespace sim {
namespace {

constexpr std::uint32_t kFirstPort = 0x7000'0000;
constexpr std::uint32_t kControl = 0x0'0004;
constexpr std::uint32_t kPsbWord = 0x0'0008;
constexpr std::uint32_t kSyncPattern = 0x0'000C;
constexpr std::uint32_t kUart = 0x1'0000;
constexpr std::uint32_t kMotionSensor = 0x1'8000;

/// In the order of Port::Table.
constexpr std::array<std::uint32_t, 8> kGainWords{0x2'0000, 0x2'0800, 0x3'0000, 0x4'0000,
                                                  0x6'0000, 0x7'0000, 0x8'0000, 0x9'0000};
// From a table's gain words to its ADC words. The second table has them at 0x20800 and 0x21800.
constexpr std::uint32_t kGainToAdcWords = 0x1000;

constexpr std::uint32_t kEmulation = 0x001;
constexpr std::uint32_t kDecoder = 0x00E;
constexpr std::uint32_t kScaling = 0x010;
constexpr std::uint32_t kPacked = 0x020;
constexpr std::uint32_t kAdcMode = 0x100;

constexpr std::uint8_t kSerializerAddress = 0x80;
constexpr std::uint8_t kDeserializerAddress = 0x90;
constexpr int kFirstMotionSource = 0xC0;

bool transfer(I2cDevice* device, const Frame& frame, bool withRegister, Bytes answer)
{
    // A missing device and one that does not acknowledge look the same to the sender.
    if (!device || !device->acknowledges())
        return false;

    std::vector<std::uint8_t> message;
    if (withRegister)
        message.push_back(frame.reg);
    for (const std::uint8_t byte : frame.data)
        message.push_back(byte);
    // A read without its register byte leaves the message empty, and then the device sees only the
    // read. With it, the register is written first and the read follows.
    if (!message.empty())
        device->write(message);
    if (frame.isRead())
        device->read(answer);
    return true;
}

std::vector<Feed> emulatedFeeds(Decoder decoder)
{
    // The result depends on the decoder alone. With the decoder off there are still two feeds, but
    // decodes() turns them down.
    if (decoder == Decoder::kr1 || decoder == Decoder::qel)
        return {{0, decoder, 32, {.bits = 10, .waveform = Recording{0}}},
                {1, decoder, 32, {.bits = 10, .packetsPerSecond = 2500, .waveform = Recording{1}}}};

    std::vector<Feed> feeds;
    for (int source = 0; source < (decoder == Decoder::kr2m2c ? 4 : 2); ++source)
        feeds.push_back(
            {source, decoder, 24, {.waveform = Recording{static_cast<std::uint32_t>(source)}}});
    return feeds;
}

} // namespace

Port::Port(RegisterMap& registers, int index)
    : m_index(index),
      m_channel([this](const Frame& frame, Bytes answer) { return deliver(frame, answer); }),
      m_deserializer([this] { return locked(); })
{
    // Index 1 gives 0x71000000. The mappings and the callbacks above refer to this object, so it
    // must stay where it is.
    const std::uint32_t base = kFirstPort + (static_cast<std::uint32_t>(index) << 24);
    // Writes go through writeControl() because they also drive the headstage's recording reset;
    // the plain registers below are mapped straight to their storage.
    registers.map(
        base + kControl, [this] { return m_control; },
        [this](std::uint32_t value) { writeControl(value); });
    registers.map(base + kPsbWord, [this] { return carriesData() ? m_headstage->psbWord() : 0; });
    registers.map(base + kSyncPattern, m_syncPattern);
    registers.map(base + kUart, ControlChannel::kBytes, m_channel);
    registers.map(base + kMotionSensor, m_motionSensor);
    mapCalibration(registers, base);
}

void Port::mapCalibration(RegisterMap& registers, std::uint32_t base)
{
    for (std::size_t table = 0; table < kGainWords.size(); ++table) {
        registers.map(base + kGainWords[table], m_calibration[table].gainWords);
        registers.map(base + kGainWords[table] + kGainToAdcWords, m_calibration[table].adcWords);
    }
}

void Port::connect(std::shared_ptr<Headstage> headstage, Side side)
{
    // The old board may live on in other hands, so it is put in reset and switched off before the
    // port lets go of it. Plugging the same board in again thus cycles its power.
    if (m_headstage) {
        m_headstage->setRecordingReleased(false);
        m_headstage->setSupply(0);
    }
    m_headstage = std::move(headstage);
    m_cableSide = side;
    // Brings the new board to the port's present levels, supply before reset. Both calls do
    // without a headstage, as after unplug().
    setSupply(m_supplyVolts);
    writeControl(m_control);
}

std::optional<Side> Port::cable() const
{
    return m_headstage ? std::optional{m_cableSide} : std::nullopt;
}

void Port::setSupply(double volts)
{
    m_supplyVolts = volts;
    if (m_headstage)
        m_headstage->setSupply(volts);
}

void Port::enableDeserializer(bool enabled)
{
    m_deserializerEnabled = enabled;
    if (!enabled)
        m_deserializer.reset();
}

void Port::resetLogic()
{
    // Goes through writeControl() so that the headstage is put back in recording reset as well.
    writeControl(0);
    m_motionSensor = 0;
    m_syncPattern = {};
    m_calibration.fill({});
}

void Port::writeControl(std::uint32_t value)
{
    if (value & ~(kEmulation | kDecoder | kScaling | kPacked | kAdcMode))
        violation("port control register: unknown bits in ", hex(value));
    m_control = value;
    // Any decoder but off releases the recording reset, so choosing a decoder is what starts the
    // probe's recording side.
    if (m_headstage)
        m_headstage->setRecordingReleased(decoder() != Decoder::off);
}

Decoder Port::decoder() const
{
    // For a control value of 0x124, the field is 0x4 and the decoder is number 2; the other bits
    // are kAdcMode and kPacked.
    return static_cast<Decoder>((m_control & kDecoder) >> 1);
}

std::array<std::uint8_t, 12> Port::syncPattern() const
{
    // The three words are taken in the host's byte order: on a little-endian machine the low byte
    // of the first word comes first.
    return std::bit_cast<std::array<std::uint8_t, 12>>(m_syncPattern);
}

const CalibrationTable& Port::calibration(Table table) const
{
    return m_calibration[static_cast<std::size_t>(table)];
}

bool Port::reachesHeadstage() const
{
    // Until selectSide() is called, value_or() compares the cable's side with itself, so either
    // way round will do.
    return m_deserializerEnabled && m_headstage && m_headstage->powered() &&
           m_selectedSide.value_or(m_cableSide) == m_cableSide;
}

bool Port::locked() const
{
    // Control frames need only reachesHeadstage(), not the lock. That lets the sender set up a
    // serializer that is not sending yet or has another format. This test also guards the uses of
    // m_headstage below.
    if (!reachesHeadstage() || !m_headstage->hasClock())
        return false;
    const Serializer& serializer = m_headstage->serializer();
    return serializer.serializing() && serializer.format() == m_deserializer.format();
}

bool Port::carriesData() const
{
    // A serializer that sends PRBS keeps the lock, but the link then carries no samples and no PSB
    // word.
    return locked() && !m_headstage->serializer().sendsPrbs();
}

bool Port::deliver(const Frame& frame, Bytes answer)
{
    // The deserializer is on the port's side of the cable, so it answers without a headstage.
    if (frame.device == kDeserializerAddress)
        return m_deserializerEnabled && transfer(&m_deserializer, frame, true, answer);
    if (!reachesHeadstage())
        return false;

    Serializer& serializer = m_headstage->serializer();
    if (frame.device == kSerializerAddress)
        return transfer(&serializer, frame, true, answer) && !serializer.takeRetuned();
    // The device is looked up anew for each frame, so a change of the selected dock applies from
    // the next frame on.
    return serializer.bridgesToI2c() && transfer(m_headstage->device(frame.device), frame,
                                                 !serializer.dropsRegisterByte(), answer);
}

std::vector<Feed> Port::feeds() const
{
    if (m_control & kEmulation)
        return emulatedFeeds(decoder());
    return carriesData() ? m_headstage->feeds() : std::vector<Feed>{};
}

bool Port::decodes(const Feed& feed) const
{
    // In ADC mode a qel feed is matched against kr1 instead: it passes with the decoder at kr1 and
    // is refused with it at qel.
    const bool bypassesQel = feed.decoder == Decoder::qel && (m_control & kAdcMode);
    return decoder() != Decoder::off && decoder() == (bypassesQel ? Decoder::kr1 : feed.decoder);
}

std::vector<Lane> Port::lanes(int idsPerPort) const
{
    const bool packed = m_control & kPacked;
    const bool isSigned = m_control & kScaling;

    std::vector<Lane> lanes;
    for (Feed& feed : feeds()) {
        // A source beyond the port's share would run into the next port's IDs. With 4 per port,
        // port 1 has 4 to 7, and its source 2 becomes 6.
        if (!decodes(feed) || feed.source >= idsPerPort)
            continue;
        if (m_control & kAdcMode)
            feed.signal.channels = feed.adcCount;
        lanes.push_back({static_cast<std::uint8_t>(m_index * idsPerPort + feed.source), packed,
                         isSigned, std::move(feed.signal)});
    }

    // carriesData() is needed even in emulation, which makes up only the probe's feeds. These
    // samples are marked signed whatever kScaling says.
    if (motionSensorEnabled() && carriesData()) {
        if (const std::optional<Signal> motion = m_headstage->motionFeed())
            lanes.push_back(
                {static_cast<std::uint8_t>(kFirstMotionSource + m_index), packed, true, *motion});
    }
    return lanes;
}

} // namespace sim
