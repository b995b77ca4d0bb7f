#include "tests/bus/linkrig.h"

namespace Karvelonite::test {
namespace {

constexpr std::uint8_t kSer = 0x80;
constexpr std::uint8_t kDes = 0x90;

constexpr SerDesConfig kFormat{1, 0, 1, 1, 0, 1, 1, 2};
constexpr LinkConfig kDrive{7, 13, 10, -1, false};

using SerializerLink = LinkRig;

TEST_F(SerializerLink, BringUpSendsItsSettingsInOrderAndLocks)
{
    const auto& frames = port.channel().recordFrames();
    ASSERT_TRUE(link.WakeSerializer(true));
    EXPECT_FALSE(port.locked());
    ASSERT_TRUE(link.ConfigureLink(kFormat, kDrive));
    link.SetControlChannel(true);

    // A write that retunes the link loses its first acknowledge, and is sent twice.
    const std::vector<sim::Frame> expected{
        writeFrame(kDes, 7, {0x00}), writeFrame(kSer, 7, {0x10}), writeFrame(kSer, 7, {0x10}),
        writeFrame(kSer, 4, {0x43}), readFrame(kSer, 0),          writeFrame(kDes, 7, {0xA6}),
        writeFrame(kSer, 7, {0xBE}), writeFrame(kSer, 7, {0xBE}), writeFrame(kSer, 2, {0xFF}),
        writeFrame(kSer, 6, {0xAD}), writeFrame(kSer, 5, {0x01}), readFrame(kDes, 5),
        writeFrame(kSer, 4, {0x87}), writeFrame(kSer, 4, {0x87}), readFrame(kDes, 4),
        readFrame(kDes, 4),          readFrame(kSer, 4),          writeFrame(kSer, 4, {0x83})};
    EXPECT_THAT(frames, ElementsAreArray(expected));
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(SerializerLink, EmptyPortAnswersFalseWithoutAnError)
{
    port.unplug();
    link.ConfigureEqualization(kDrive);
    EXPECT_FALSE(link.WakeSerializer(true));
    EXPECT_FALSE(link.ConfigureLink(kFormat, kDrive));
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(SerializerLink, SilentDeserializerIsLoggedAndGivesFalse)
{
    port.enableDeserializer(false);
    EXPECT_FALSE(link.ConfigureLink(kFormat, kDrive));
    EXPECT_THAT(log.lastError(),
                StartsWith("drv_GMSL_max927x_link::ConfigureLink: Failed with exception: "));
}

TEST_F(SerializerLink, LockThatComesLateIsStillSeen)
{
    struct SlowClock : sim::Headstage
    {
        bool hasClock() const override { return sim::now() >= startsAt; }
        sim::Time startsAt{};
    };
    auto& slow = port.plug(std::make_shared<SlowClock>());
    port.channel().onFrame = [&](const sim::Frame& frame) {
        if (frame == writeFrame(kSer, 4, {0x87}))
            slow.startsAt = sim::now() + 11ms;
    };
    EXPECT_TRUE(link.ConfigureLink(kFormat, kDrive));
}

TEST_F(SerializerLink, EqualizerKeepsTheOtherBitsOfItsRegister)
{
    const struct
    {
        int setting;
        std::uint8_t before, after;
    } cases[] = {{5, 0x2A, 0x35}, {-1, 0x3A, 0x2A}, {-1, 0x2A, 0x2A}};
    for (const auto& equalizer : cases) {
        port.deserializer().poke(5, equalizer.before);
        link.ConfigureEqualization({2, 13, 9, equalizer.setting, true});
        EXPECT_EQ(port.deserializer().peek(5), equalizer.after);
    }
    EXPECT_EQ(headstage.serializer().peek(5), 0x41);
}

TEST_F(SerializerLink, PatternTestCountsOnlyItsOwnErrorsAndStopsDespiteLostAcknowledges)
{
    port.deserializer().addPrbsErrors(9);
    link.startPRBS();
    EXPECT_TRUE(headstage.serializer().sendsPrbs());
    EXPECT_TRUE(port.deserializer().checksPrbs());
    EXPECT_EQ(link.readPRBS(), 0);

    port.deserializer().addPrbsErrors(3);
    port.channel().dropAcknowledges(5);
    EXPECT_EQ(link.stopPRBS(), 3);
    EXPECT_EQ(headstage.serializer().peek(4), 0x83);
    EXPECT_EQ(port.deserializer().peek(4), 0x87);
}

TEST_F(SerializerLink, GpiosChangeOneAtATimeAndOnlyWhenNeeded)
{
    link.serializer().enableGPIOs(0x28);
    link.serializer().writeGPIOs(0x24);
    link.serializer().setGPIO(3, true);
    link.serializer().setGPIO(5, false);
    EXPECT_EQ(headstage.serializer().peek(14), 0x2A);
    EXPECT_EQ(headstage.serializer().peek(15), 0x0C);

    const auto& frames = port.channel().recordFrames();
    link.serializer().setGPIO(3, true);
    EXPECT_THAT(frames, ElementsAre(readFrame(kSer, 15)));
}

TEST(LinkSettings, CodesAtTheEdgesOfTheirTablesHaveNames)
{
    EXPECT_STREQ(spreadSpectrumName(4), "???");
    EXPECT_STREQ(spreadSpectrumName(7), "4%");
    EXPECT_STREQ(preemphasisName(8), " +1.1dB");
    EXPECT_STREQ(preemphasisName(15), "+14.0dB");
    EXPECT_STREQ(levelName(10), "500mV");
    EXPECT_STREQ(levelName(11), "???");
    EXPECT_STREQ(lineEqualizerName(-1), "disabled");
    EXPECT_STREQ(lineEqualizerName(11), "+13.0dB");
    EXPECT_STREQ(lineEqualizerName(-2), "Unknown line equalizer-boost gain");
}

} // namespace
} // namespace Karvelonite::test
