/*
 * Checks the motion sensor of a headstage through the API: its record queue, its settings and its
 * firmware transfer, and where it is refused. The fixture fits a simulated sensor to a headstage
 * on port 2, and the tests compare what the API returns with the signal and the registers of that
 * sensor. Records reach the queue only while the sensor is enabled and a recording runs; reading
 * them takes them out.
 */
#include "sim/headstage/singledock.h"
#include "sim/headstage/twodock.h"
#include "tests/support/rig.h"

#include <cstring>
#include <numeric>

namespace Karvelonite::test {
namespace {

/// On the second port, so that the source identifier is not the first.
class Imu : public Rig
{
protected:
    void SetUp() override
    {
        attachBasestation();
        headstage = &sim::TwoDockHeadstage::plugInto(port(2), sim::Gen2Probe::Type::kr2mFourShanks);
        sensor = &headstage->fitMotionSensor();
    }

    static std::vector<IMUPacket> takeRecords(int max = 4096)
    {
        std::vector<IMUPacket> records(max);
        // Starts at -1, so that a call that reports success without setting the count cannot pass
        // for an empty queue.
        int count = -1;
        EXPECT_EQ(IMU_readPackets(slot, 2, max, records.data(), &count), SUCCESS);
        records.resize(count);
        return records;
    }

    static int queued()
    {
        int filled = -1;
        int free = -1;
        EXPECT_EQ(IMU_getFIFOStatus(slot, 2, &filled, &free), SUCCESS);
        // The queue holds 4096 records, and what is filled and what is free must always add up to
        // that.
        EXPECT_EQ(filled + free, 4096);
        return filled;
    }

    static void startProbe()
    {
        ASSERT_EQ(openProbe(slot, 2, 1), SUCCESS);
        ASSERT_EQ(init(slot, 2, 1), SUCCESS);
    }

    /// Each of the sensor's packets since the trigger is there once, in order, and whole.
    void expectEveryPacketOnce(const std::vector<IMUPacket>& records) const
    {
        for (std::uint32_t packet = 0; packet < records.size(); ++packet) {
            std::array<std::int16_t, 11> words{};
            // The 11 words start at byte 5 of a record, an odd offset, so they are copied out
            // rather than read through a pointer to 16-bit integers.
            std::memcpy(words.data(), reinterpret_cast<const char*>(&records[packet]) + 5, 22);
            // 60 ticks lie between two records: the first has timestamp 0, the second 60, the
            // third 120. A lost or doubled record shifts all that follow. An empty list passes, so
            // the tests check the queue's length first.
            ASSERT_EQ(std::uint32_t{records[packet].timestamp}, packet * 60);
            for (int word = 0; word < 11; ++word)
                ASSERT_EQ(words[word], sensor->signal.sample(packet, word));
        }
    }

    sim::TwoDockHeadstage* headstage = nullptr;
    sim::MotionSensor* sensor = nullptr;
};

TEST_F(Imu, RecordsArriveOnceBesideAProbesStreamHoweverOftenItIsEnabled)
{
    startProbe();
    ASSERT_EQ(IMU_enable(slot, 2, true), SUCCESS);
    ASSERT_EQ(IMU_enable(slot, 2, true), SUCCESS);
    // An enabled sensor raises the speed of the port's control channel; the test on disabling
    // expects about 244000 again.
    EXPECT_NEAR(port(2).channel().baud(), 312'500, 1000);
    record(101ms);

    // Asking for 0 records must take none: the queue still holds about 50 afterwards.
    EXPECT_THAT(takeRecords(0), IsEmpty());
    EXPECT_NEAR(queued(), 50, 2);
    expectEveryPacketOnce(takeRecords());
    EXPECT_EQ(queued(), 0);

    int probePackets = 0;
    ASSERT_EQ(getPacketFifoStatus(slot, 2, 1, SOURCE_AP, &probePackets, nullptr), SUCCESS);
    // About 3000 probe packets to 50 sensor records in the same time is 60 to 1, the same 60 by
    // which the record timestamps advance.
    EXPECT_NEAR(probePackets, 3000, 100);
}

TEST_F(Imu, DisablingEmptiesTheQueueAndRestoresThePort)
{
    ASSERT_EQ(IMU_enable(slot, 2, true), SUCCESS);
    record(100ms);
    ASSERT_GT(queued(), 0);

    ASSERT_EQ(IMU_enable(slot, 2, false), SUCCESS);
    // Time goes on after the sensor is off, so a record that still arrived would be seen in the
    // queue.
    clock.advance(100ms);
    EXPECT_EQ(queued(), 0);
    EXPECT_FALSE(port(2).motionSensorEnabled());
    EXPECT_NEAR(port(2).channel().baud(), 244'000, 1000);
}

TEST_F(Imu, IsUnboundWhenAHeadstageGoesThatWasNeverOpened)
{
    // No probe is opened here, so closing the port has to release the queue although the headstage
    // was never opened.
    ASSERT_EQ(IMU_enable(slot, 2, true), SUCCESS);
    ASSERT_EQ(closePort(slot, 2), SUCCESS);

    // A queue that was left bound would be written to after it has been freed.
    ASSERT_EQ(IMU_enable(slot, 2, true), SUCCESS);
    record(100ms);
    EXPECT_NEAR(queued(), 50, 2);
    expectEveryPacketOnce(takeRecords());
}

TEST_F(Imu, SettingsReachTheSensor)
{
    // The accelerometer's divider fills two bytes, so swapped or lost halves would show.
    ASSERT_EQ(IMU_setAccelerometerSampleRateDivider(slot, 2, 0x1234), SUCCESS);
    ASSERT_EQ(IMU_setGyroscopeSampleRateDivider(slot, 2, 0x56), SUCCESS);
    for (int scale = 0; scale < 4; ++scale) {
        ASSERT_EQ(IMU_setAccelerometerScale(slot, 2, accelerometer_scale_t(scale)), SUCCESS);
        // The two scales add up to 3 and so are never equal, which reveals a setting that went to
        // the wrong sensor.
        ASSERT_EQ(IMU_setGyroscopeScale(slot, 2, gyroscope_scale_t(3 - scale)), SUCCESS);
        EXPECT_EQ(sensor->accelerometerScale(), scale);
        EXPECT_EQ(sensor->gyroscopeScale(), 3 - scale);
    }
    EXPECT_EQ(sensor->accelerometerDivider(), 0x1234);
    EXPECT_EQ(sensor->gyroscopeDivider(), 0x56);

    EXPECT_EQ(IMU_setAccelerometerScale(slot, 2, accelerometer_scale_t(4)), PARAMETER_INVALID);
    EXPECT_EQ(IMU_setGyroscopeScale(slot, 2, gyroscope_scale_t(-1)), PARAMETER_INVALID);
    EXPECT_THAT(log.errors(),
                ElementsAre("IMUProbe::setAccelerometerScale: Invalid scale for accelerometer: 4",
                            "IMUProbe::setGyroscopeScale: Invalid scale for gyroscope: -1"));
}

TEST_F(Imu, TheTimeBaseCorrectionFillsTheWholeInteger)
{
    sensor->timeBaseCorrection = 0x9C;
    // Starts with all bits set. Writing only the low byte would leave 0xFFFFFF9C, and extending
    // the sign of 0x9C would give -100.
    int correction = -1;
    ASSERT_EQ(IMU_getPllTimeBaseCorrection(slot, 2, &correction), SUCCESS);
    EXPECT_EQ(correction, 0x9C);
}

TEST_F(Imu, FirmwareTravelsWithoutARegisterByte)
{
    std::vector<std::uint8_t> image(255);
    // Counts from 1 to 255, so all bytes differ and one that is dropped, doubled or moved is
    // noticed.
    std::iota(image.begin(), image.end(), std::uint8_t{1});
    std::vector<std::uint8_t> answer(255);
    std::size_t moved = 0;

    ASSERT_EQ(IMU_DfuWrite(slot, 2, image.data(), 255, &moved), SUCCESS);
    EXPECT_EQ(moved, 255u);
    EXPECT_THAT(sensor->update.pending, ElementsAreArray(image));
    ASSERT_EQ(IMU_DfuRead(slot, 2, answer.data(), 255, nullptr), SUCCESS);
    EXPECT_EQ(answer, image);
    // Leaving out the register byte is a setting of the serializer that only firmware transfers
    // need; if it stayed on, ordinary register access would go wrong.
    EXPECT_FALSE(headstage->serializer().dropsRegisterByte());

    EXPECT_EQ(IMU_DfuRead(slot, 2, answer.data(), 0, &moved), PARAMETER_INVALID);
    EXPECT_EQ(moved, 0u) << "a failed read took nothing";
    // Set again, because the failed read has just made it 0 and the next check would otherwise
    // prove nothing.
    moved = 255;
    EXPECT_EQ(IMU_DfuWrite(slot, 2, image.data(), 256, &moved), PARAMETER_INVALID);
    EXPECT_EQ(moved, 0u) << "a failed write sent nothing";
}

TEST_F(Imu, IsRefusedWhereNoneIsFittedOrSupported)
{
    const auto expectNone = [&] {
        EXPECT_FALSE(valueOf<bool>(IMU_detect, slot, 1));
        EXPECT_EQ(IMU_enable(slot, 1, true), NO_IMU);
        EXPECT_EQ(IMU_getFIFOStatus(slot, 1, nullptr, nullptr), NO_IMU);
        // Closing the port makes the next plugged headstage be detected afresh.
        EXPECT_EQ(closePort(slot, 1), SUCCESS);
    };
    EXPECT_TRUE(valueOf<bool>(IMU_detect, slot, 2));

    plug<sim::Kr2mHeadstage>(1);
    expectNone();

    auto& firstGeneration = plug<sim::SingleDockHeadstage>(1);
    // The link of this headstage locks only with a probe docked. The refusal then comes from its
    // generation, not from a missing link, even with a sensor fitted.
    firstGeneration.dock(std::make_shared<sim::Probe>());
    firstGeneration.fitMotionSensor();
    expectNone();
}

// Uses Rig itself, because the SetUp of Imu would already have attached the default platform. The
// sensor is detected here; only enabling it is refused.
TEST_F(Rig, TheCardCannotStreamAMotionSensor)
{
    attachBasestation(Platform::pxi);
    plug<sim::Kr2mHeadstage>(1).fitMotionSensor();

    EXPECT_TRUE(valueOf<bool>(IMU_detect, slot, 1));
    EXPECT_EQ(IMU_enable(slot, 1, true), NOTSUPPORTED);
}

} // namespace
} // namespace Karvelonite::test
