/*
 * Runs the self-tests of a headstage with a tester board on the port's I2C bus. The analogue tests
 * start a measurement on the board and hold the result against limits; the digital ones set a line
 * or register and see whether it arrives, at the board or at the port. A deviation fails with
 * BIST_ERROR. Settings made on the board or the port are not put back afterwards.
 */
#include "headstage/tester/hstester.h"

#include "core/wait.h"
#include "device/bscport.h"
#include "device/headstage.h"

namespace Karvelonite {
namespace {

constexpr std::uint8_t kAddress = 0xCA;

namespace reg {
constexpr std::uint8_t status = 0;
constexpr std::uint8_t psbClockEnable = 1;
constexpr std::uint8_t oscillatorPowerDown = 2;
constexpr std::uint8_t startMeasurement = 3;
constexpr std::uint8_t psbLines = 4;
constexpr std::uint8_t echo = 5;
} // namespace reg

namespace flag {
constexpr std::uint32_t busy = bit(0);
constexpr std::uint32_t nrstReleased = bit(1);
constexpr std::uint32_t recordingReleased = bit(2);
} // namespace flag

constexpr auto kMeasurementPause = 100ms;
constexpr Patience kMeasurement{10s, kMeasurementPause};
constexpr auto kOscillatorStartup = 200ms;
constexpr auto kLockTime = 100ms;
constexpr auto kResetLineSettling = 200ms;

/// Both ends pass.
struct Limits
{
    int low;
    int high;
};

struct SupplyLimits
{
    int grounded;
    Limits tolerance;
};

// In millivolts at the tester's converter, which sees half of each supply.
constexpr SupplyLimits k1V2{300, {588, 612}};
// Half of 1.8 V is 900 mV, and 2% either way gives 882 to 918; the 1.2 V limits are 600 mV with
// the same 2%.
constexpr SupplyLimits k1V8{600, {882, 918}};
constexpr Limits kMclkHigh{350, 750};
constexpr Limits kMclkLow{1000, 1400};
constexpr Limits kOscillatorSwing{5, 20};
constexpr int kStoppedOscillatorSwing = 5;

constexpr Limits kOscillatorHertz{400, 2500};

void checkWithin(Limits limits, int value, const char* name, const char* unit, const Origin& test)
{
    if (value > limits.high)
        test.fail(BIST_ERROR, name, "=", value, unit, " > ", limits.high, unit);
    if (value < limits.low)
        test.fail(BIST_ERROR, name, "=", value, unit, " < ", limits.low, unit);
}

// The tester drives the data lines and then Sync with one bit each. In the word that the port
// reads back, each data line has two bits.
constexpr unsigned kDataLines = 7;
constexpr std::uint32_t kSyncLine = bit(kDataLines);
// Seven data lines and Sync make eight bits, 0 to 7, which fill the one byte written to psbLines.
constexpr std::uint32_t kAllLines = bits(kDataLines, 0);
constexpr std::uint32_t kSyncInWord = bit(15);

constexpr std::uint32_t lineInWord(unsigned line)
{
    return bits(13, 12) >> 2 * line;
}

} // namespace

// The values go to the board as they are, from 0 for oscillator to 6 for vddd1V2, so the order
// must not change.
enum class kr1_HStester::Channel : std::uint8_t
{
    oscillator,
    vdda1V8,
    vdda1V2,
    mclkLow,
    mclkHigh,
    vddd1V8,
    vddd1V2,
};

// Filled byte for byte from the board, so order and widths must stay: six single bytes and four
// 16-bit fields, 14 bytes without padding.
struct kr1_HStester::Status
{
    std::uint8_t unused0;
    std::uint8_t versionMajor;
    std::uint8_t versionMinor;
    std::uint8_t flags;
    std::uint8_t echo;
    std::uint8_t unused5;
    std::uint16_t average; ///< mV, like the next two
    std::uint16_t minimum;
    std::uint16_t maximum;
    std::uint16_t hertz;

    // Keeps its sign: a maximum of 10 with a minimum of 12 gives -2.
    int swing() const { return static_cast<std::int16_t>(maximum - minimum); }
};

struct kr1_HStester::Supply
{
    Channel channel;
    const char* name;
    const char* pin;
    SupplyLimits limits;
};

kr1_HStester::kr1_HStester(headstage& parent)
    : krobject(&parent), m_headstage(parent), m_board(parent.getPort().bus(), kAddress)
{}

std::unique_ptr<kr1_HStester> kr1_HStester::TryCreate(headstage& parent)
{
    if (!parent.getPort().bus()->detectDevice(kAddress))
        return nullptr;
    return std::make_unique<kr1_HStester>(parent);
}

kr1_HStester::Version kr1_HStester::GetVersion()
{
    const Status status = readStatus();
    return {status.versionMajor, status.versionMinor};
}

kr1_HStester::Status kr1_HStester::readStatus()
{
    static_assert(sizeof(Status) == 14);
    Status status{};
    m_board.read(reg::status, bytesOf(status));
    return status;
}

// Waits for an earlier measurement to end before it starts its own. The result is the status of
// the poll that found the board idle again, as isIdle overwrites status each time it reads.
kr1_HStester::Status kr1_HStester::Measure(Channel channel)
{
    Status status = readStatus();
    const auto isIdle = [&] {
        status = readStatus();
        return !(status.flags & flag::busy);
    };
    pollUntil(kMeasurement, "the headstage tester to become idle", isIdle);
    m_board.write(reg::startMeasurement, static_cast<std::uint8_t>(channel));
    // Gives the board time to raise its busy flag. A poll right after the start could still find
    // it idle and return old values.
    sleep_ms(kMeasurementPause);
    pollUntil(kMeasurement, "the headstage tester to finish its measurement", isIdle);
    return status;
}

void kr1_HStester::test_VDDA1V2()
{
    testSupply({Channel::vdda1V2, "HSTestVDDA1V2", "VDDA 1.2V", k1V2}, here());
}

void kr1_HStester::test_VDDA1V8()
{
    testSupply({Channel::vdda1V8, "HSTestVDDA1V8", "VDDA 1.8V", k1V8}, here());
}

void kr1_HStester::test_VDDD1V2()
{
    testSupply({Channel::vddd1V2, "HSTestVDDD1V2", "VDDD 1.2V", k1V2}, here());
}

void kr1_HStester::test_VDDD1V8()
{
    testSupply({Channel::vddd1V8, "HSTestVDDD1V8", "VDDD 1.8V", k1V8}, here());
}

void kr1_HStester::testSupply(const Supply& supply, const Origin& test)
{
    const Status level = Measure(supply.channel);
    test.info(supply.name, " -> min: ", level.minimum, "mV, avg:", level.average,
              "mV, max:", level.maximum, "mV");
    test.info(supply.name, " : ", level.average, "mV");

    // Puts its arguments into the middle of the message, as in: at least 1 VDDA 1.8V pin is
    // grounded (120mV).
    const auto reject = [&](const auto&... verdict) {
        test.fail(BIST_ERROR, "at least 1 ", supply.pin, " pin is ", verdict..., " (",
                  level.average, "mV)");
    };
    const auto [low, high] = supply.limits.tolerance;
    // For a 1.8 V supply, 550 mV is grounded, 700 mV below tolerance and 920 mV above it. Grounded
    // has to come first, since such a value is below the tolerance too.
    if (level.average < supply.limits.grounded)
        reject("grounded");
    if (level.average < low)
        reject("below tolerance limit ", low, "mV");
    if (level.average > high)
        reject("above its tolerance limit ", high, "mV");
}

void kr1_HStester::test_MCLK()
{
    // Both levels are measured before either is judged, so the log shows the two even if one
    // fails.
    const int high = Measure(Channel::mclkHigh).average;
    const int low = Measure(Channel::mclkLow).average;
    here().info("MCLK_L: ", low, "mV, MCK_H:", high, "mV");
    checkWithin(kMclkHigh, high, "MCLK_H", "mV", here());
    checkWithin(kMclkLow, low, "MCLK_L", "mV", here());
}

void kr1_HStester::test_Oscillator()
{
    here().info("osc enabled:");
    m_board.write(reg::oscillatorPowerDown, 0);
    sleep_ms(kOscillatorStartup);
    const Status running = measureOscillator(here());
    checkWithin(kOscillatorSwing, running.swing(), "Vpp(cal_signal)", "mV", here());
    checkWithin(kOscillatorHertz, running.hertz, "freq(cal_signal)", "Hz", here());

    here().info("osc disabled:");
    m_board.write(reg::oscillatorPowerDown, 1);
    // A signal that still swings by more than 5 mV after power-down means that the pin does not
    // stop the oscillator.
    if (const int swing = measureOscillator(here()).swing(); swing > kStoppedOscillatorSwing)
        fail(BIST_ERROR, "V(cal_signal)=", swing, " > ", kStoppedOscillatorSwing,
             "mV -> Is OSC_PDOWN_N pin floating?");
}

kr1_HStester::Status kr1_HStester::measureOscillator(const Origin& test)
{
    const Status signal = Measure(Channel::oscillator);
    test.info("min: ", signal.minimum, "mV, avg:", signal.average, "mV, max:", signal.maximum,
              "mV, freq:", signal.hertz, "Hz");
    return signal;
}

void kr1_HStester::test_I2C()
{
    // The last value tried is 254. With 255 included, the 8-bit counter would wrap to 0 and the
    // loop never end.
    constexpr std::uint8_t kValues = 255;
    for (std::uint8_t value = 0; value < kValues; ++value) {
        m_board.write(reg::echo, value);
        if (const std::uint8_t echo = readStatus().echo; echo != value)
            fail(BIST_ERROR, "test register value ", value, " expected, but ", echo, " read.");
    }
}

void kr1_HStester::test_NRST()
{
    if (!(sampleResetLines() & flag::nrstReleased))
        fail(BIST_ERROR, "HSTestNRST Failed: NRST signal asserted.");
}

void kr1_HStester::test_REC_NRESET()
{
    // Without a decoder the port holds the line low.
    m_headstage.getPort().setPSBDecoder(PSBDecoderType::Kr1);
    // Both levels are tried, since a stuck line would still pass at one of them. The line is low
    // after a pass.
    if (!recordingResetFollows(true))
        fail(BIST_ERROR, "HSTestREC_NRESET Failed: REC_NRESET signal 1 expected.");
    if (!recordingResetFollows(false))
        fail(BIST_ERROR, "REC_NRESET signal 0 expected.");
}

bool kr1_HStester::recordingResetFollows(bool level)
{
    m_headstage.setREC_NRESET(level);
    sleep_ms(kResetLineSettling);
    const bool seen = sampleResetLines() & flag::recordingReleased;
    return seen == level;
}

std::uint8_t kr1_HStester::sampleResetLines()
{
    m_board.write(reg::status, 0);
    return readStatus().flags;
}

void kr1_HStester::test_PCLK()
{
    here().info("HSTestPCLK enable PSB clk");
    m_board.write(reg::psbClockEnable, 1);
    sleep_ms(kLockTime);
    // A lock is the sign that the board's clock comes through. The clock is left on.
    if (!deserializer_isLocked(m_headstage.getPort().link().deserializer()))
        fail(BIST_ERROR, "no lock present on deserializer");
}

// Stuck lines are ruled out first, so that a wrong word in the second step points to lines that
// affect each other.
void kr1_HStester::test_PSB()
{
    findStuckLines(here());
    findShortedLines(here());
}

void kr1_HStester::findStuckLines(const Origin& test)
{
    const std::uint16_t allHigh = loopBack(kAllLines);
    const std::uint16_t allLow = loopBack(0);
    // A data line counts as high if either of its two bits is set. findShortedLines() is stricter
    // and compares the whole word.
    const auto check = [&](std::uint32_t mask, const auto&... line) {
        if (!(allHigh & mask))
            test.fail(BIST_ERROR, line..., " (stuck low or floating)");
        if (allLow & mask)
            test.fail(BIST_ERROR, line..., " (stuck high or floating)");
    };
    check(kSyncInWord, "HSTestPSB Failed on Sync");
    for (unsigned line = 0; line < kDataLines; ++line)
        check(lineInWord(line), "Failed on bit ", line);
}

void kr1_HStester::findShortedLines(const Origin& test)
{
    for (unsigned line = 0; line < kDataLines; ++line) {
        const std::uint16_t word = loopBack(bit(line));
        if (word & kSyncInWord)
            test.fail(BIST_ERROR, "Failed on Sync (stuck high or floating)");
        if (word != lineInWord(line))
            test.fail(BIST_ERROR, "Failed on bit ", line, ".");
    }
    if (loopBack(kSyncLine) != kSyncInWord)
        test.fail(BIST_ERROR, "Failed on Sync (stuck low)");
}

std::uint16_t kr1_HStester::loopBack(std::uint32_t lines)
{
    m_board.write(reg::psbLines, static_cast<std::uint8_t>(lines));
    return static_cast<std::uint16_t>(m_headstage.getPort().readPSB());
}

} // namespace Karvelonite
