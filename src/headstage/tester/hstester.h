#pragma once

#include "bus/i2cbus.h"
#include "core/krobject.h"

#include <memory>

namespace Karvelonite {

class headstage;

/// The board that takes the probe's place to test a first-generation headstage. A test passes by
/// returning and fails with BIST_ERROR; none puts the tester's outputs back.
class kr1_HStester final : public krobject
{
public:
    struct Version
    {
        int majorVersion;
        int minorVersion;
    };

    explicit kr1_HStester(headstage& parent);

    /// Null if no tester answers.
    static std::unique_ptr<kr1_HStester> TryCreate(headstage& parent);

    Version GetVersion();

    void test_VDDA1V2();
    void test_VDDA1V8();
    void test_VDDD1V2();
    void test_VDDD1V8();
    void test_MCLK();
    void test_Oscillator();
    void test_I2C();
    void test_NRST();
    void test_PCLK();
    void test_PSB();
    void test_REC_NRESET();

private:
    enum class Channel : std::uint8_t;
    struct Status;
    struct Supply;

    Status readStatus();
    Status Measure(Channel channel);
    void testSupply(const Supply& supply, const Origin& test);
    Status measureOscillator(const Origin& test);
    std::uint8_t sampleResetLines();
    bool recordingResetFollows(bool level);
    std::uint16_t loopBack(std::uint32_t lines);
    void findStuckLines(const Origin& test);
    void findShortedLines(const Origin& test);

    headstage& m_headstage;
    i2cbusdevice m_board;
};

} // namespace Karvelonite
