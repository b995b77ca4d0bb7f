/*
 * Tests the control channel that carries I2C transfers over the serial link, from the UART
 * registers up to the scope guards of the bus. Acknowledges are dropped or garbled, registers
 * stuck and the headstage unplugged, and the tests check the error, its log line and whether the
 * next transfer works. Recorded frames and register writes show what was really sent, which
 * matters where a request has to be refused or repeated. The guards are tested for what they do at
 * the end of their scope, where they must restore a setting without throwing.
 */
#include "bus/m24128.h"
#include "tests/bus/linkrig.h"

#include <numeric>

namespace Karvelonite::test {
namespace {

class ControlChannel : public AwakeLinkRig
{
protected:
    static constexpr std::uint8_t kChip = 0xA4;

    // Address 8 deliberately holds the value of an acknowledge byte, and 9 and 10 hold values that
    // cannot be mistaken for it.
    ControlChannel() { headstage.eeprom().burn(8, ByteVector{0xC3, 0x11, 0x22}); }

    KR_ErrorCode readChip()
    {
        return resultOf([&] { bus->Read(kChip, 8); });
    }
};

TEST_F(ControlChannel, FourLostAcknowledgesGoUnnoticedAndTheFifthIsATimeout)
{
    port.channel().dropAcknowledges(4);
    EXPECT_EQ(bus->Read(kChip, 9), 0x11);
    EXPECT_THAT(log.errors(), IsEmpty());

    port.channel().dropAcknowledges(5);
    // Five tries of 100 ms each, reported by a single log line.
    EXPECT_EQ(clock.measure([&] { EXPECT_THROW(bus->Read(kChip, 9), kr_timeout_exception); }),
              500ms);
    EXPECT_THAT(
        log.errors(),
        ElementsAre(
            "GMSL_controlchannel::ExpectAck: Timeout waiting for ACK on GMSL controlchannel"));
}

TEST_F(ControlChannel, DataBehindAGarbledAcknowledgeIsNotTakenForTheNextAnswer)
{
    // The first byte looks like an acknowledge.
    port.channel().garbleAcknowledges(1);
    ByteVector data(3);
    // The rejected try leaves C3 11 22 unread. Unless that is flushed, the next try would take C3
    // for its acknowledge and return shifted data.
    EXPECT_EQ(bus->Read(kChip, 8, data), 3u);
    EXPECT_THAT(data, ElementsAre(0xC3, 0x11, 0x22));
    EXPECT_THAT(log.errors(), IsEmpty());

    port.channel().garbleAcknowledges(5);
    EXPECT_EQ(readChip(), UART_ACK_ERROR);
    EXPECT_EQ(log.lastError(), "GMSL_controlchannel::ExpectAck: UART Ack Error [0x5a]");
}

TEST_F(ControlChannel, QuietScopeHidesOnlyTheLogLineAndEndsWithAnException)
{
    port.unplug();
    // The exception leaves the scope of the guard, so its destructor has to turn logging back on
    // during unwinding; the failing read below must then log one line again.
    EXPECT_THROW(
        {
            const GMSL_quiet_guard quiet{*bus};
            bus->Write(kChip, 0, 0);
        },
        kr_timeout_exception);
    EXPECT_THAT(log.errors(), IsEmpty());

    EXPECT_EQ(readChip(), TIMEOUT);
    EXPECT_THAT(log.errors(), SizeIs(1));
}

TEST_F(ControlChannel, DetectionAsksOnceAndLeavesNothingBehind)
{
    const auto& frames = port.channel().recordFrames();
    EXPECT_FALSE(bus->detectDevice(0xAC));
    EXPECT_TRUE(bus->detectDevice(kChip));
    EXPECT_EQ(bus->Read(kChip, 9), 0x11);
    // One frame for each call: unlike a read, the detection of an absent device is not repeated.
    // Its answer is also used up, or the read of address 9 would have seen it.
    EXPECT_THAT(frames, ElementsAre(readFrame(0xAC, 0), readFrame(kChip, 0), readFrame(kChip, 9)));
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(ControlChannel, BlocksThatTheCountByteCannotAnnounceAreNotSent)
{
    const auto& frames = port.channel().recordFrames();
    ByteVector data(257);
    // The values wrap after 255, so the 257th byte is 0 again.
    std::iota(data.begin(), data.end(), 0);
    EXPECT_EQ(resultOf([&] { bus->Write(kChip, 0, data); }), NOTSUPPORTED);
    EXPECT_EQ(log.lastError(), "GMSL_controlchannel::Write: Can only transmit max 256 bytes");

    data.pop_back();
    // With 256 bytes left, reading is refused while the write below is accepted, so the two
    // directions have different limits.
    EXPECT_EQ(resultOf([&] { bus->Read(kChip, 0, data); }), NOTSUPPORTED);
    EXPECT_EQ(bus->Read(kChip, 0, Bytes{}), 0u);
    EXPECT_EQ(bus->Write(kChip, 0, ConstBytes{}), 0u);
    // The list is live: up to here neither the refused nor the empty transfers have sent anything.
    EXPECT_THAT(frames, IsEmpty());

    EXPECT_EQ(bus->Write(kChip, 0, data), 256u);
    EXPECT_THAT(frames, ElementsAre(writeFrame(kChip, 0, data)));
}

TEST_F(ControlChannel, StuckUartEndsInATimeout)
{
    const struct
    {
        std::uint32_t offset, mask, value;
        const char* error;
    } cases[] = {
        {0x100, 1 << 28, 1 << 28, "flushRx: Timeout waiting for the UART receiver to run empty"},
        {0x100, 1 << 28, 0, "drv_uart_blockram::Read: Timeout during UART blockram read"},
        {0x004, 0xFFF << 16, 256 << 16, "Timeout waiting for room in the UART transmit FIFO"},
        {0x004, 0xFFF << 16, 1 << 16, "Timeout waiting for the UART to send a frame"},
    };
    for (const auto& stuck : cases) {
        io->registers.stickBits(kUart + stuck.offset, stuck.mask, stuck.value);
        EXPECT_EQ(resultOf([&] { bus->detectDevice(kChip); }), TIMEOUT);
        EXPECT_THAT(log.lastError(), EndsWith(stuck.error));

        io->registers.stickBits(kUart + stuck.offset, 0, 0);
        // Once the bits are released, a normal read works without any reset by the caller.
        EXPECT_EQ(readChip(), SUCCESS);
    }
}

TEST_F(ControlChannel, ClockSpeedBecomesTheNearestDivider)
{
    const struct
    {
        std::uint32_t asked, word, result;
    } cases[] = {{244'000, 0x8001'001F, 244'140},
                 {312'500, 0x8001'0018, 312'500},
                 {1, 0x8001'FFFF, 119},
                 {0x1000'0000, 0x8001'0000, 7'812'500}};
    log.setLevel(5);
    for (const auto& speed : cases) {
        const auto& writes = io->registers.recordWrites();
        bus->setClockSpeed(speed.asked);
        EXPECT_THAT(writes, ElementsAre(sim::RegisterWrite{kUart + 8, speed.word}));
        EXPECT_EQ(bus->getClockSpeed(), speed.result);
    }
    EXPECT_EQ(log.lines(5).at(0),
              "drv_uart_blockram::setBaudRate: port baudrate set to 244140Baud/s [divider: /31 ]");
    // Zero has no divider, so it is refused instead of being limited like the 1 above.
    EXPECT_EQ(resultOf([&] { bus->setClockSpeed(0); }), PARAMETER_INVALID);
}

TEST_F(ControlChannel, ClockGuardRestoresOnlyWhatItChanged)
{
    bus->setClockSpeed(312'500);
    const auto& writes = io->registers.recordWrites();
    {
        const i2cbus::clockguard same{*bus, 312'500};
    }
    // The speed was already right, so the guard writes nothing, neither on entry nor on exit.
    EXPECT_THAT(writes, IsEmpty());
    {
        const i2cbus::clockguard slower{*bus, 244'000};
        EXPECT_EQ(port.channel().baud(), 244'140u);
        // The next transfer fails, which is the destructor's first attempt to restore the speed;
        // its second succeeds, hence one warning.
        io->failAfter(0);
    }
    EXPECT_EQ(port.channel().baud(), 312'500u);
    EXPECT_THAT(
        log.warnings(),
        ElementsAre("i2cbus::clockguard::~clockguard: Failed to restore clock speed; retrying..."));
}

TEST_F(ControlChannel, AddressingGuardGivesUpAfterThreeTriesWithoutThrowing)
{
    {
        const i2cbus::DisableI2CRegisterAddressingGuard guard{*bus};
        EXPECT_TRUE(headstage.serializer().dropsRegisterByte());
        // Unplugged inside the scope, so the destructor cannot reach the serializer. It has to
        // give up with a log line, since an exception leaving a destructor would end the program.
        port.unplug();
    }
    EXPECT_THAT(log.warnings(), SizeIs(3));
    EXPECT_EQ(log.lastError(),
              "i2cbus::DisableI2CRegisterAddressingGuard::~DisableI2CRegisterAddressingGuard: "
              "Failed to change back I2C addressing mode after 3 retries");
}

TEST_F(ControlChannel, NoFailedTransferLeavesRegisterAddressingOff)
{
    headstage.fitEeprom(sim::Eeprom::Type::m24128).burnText(20, "probe", 8);
    drv_m24128_df eeprom{bus, kChip};

    // Each round lets one more transfer pass before the failure. When the failure is still pending
    // afterwards, the read has finished without meeting it and every position has been tried.
    for (int transfers = 0; !io->failurePending(); ++transfers) {
        io->failAfter(transfers);
        // The result is ignored because a failed read is expected in most rounds; the text is
        // compared only if ReadString returns.
        resultOf([&] { EXPECT_EQ(eeprom.ReadString(20, 8), "probe"); });
        // If the serializer stayed in this mode, it would go on dropping the register byte of
        // later transfers to any chip.
        ASSERT_FALSE(headstage.serializer().dropsRegisterByte()) << "transfer " << transfers;
    }
}

} // namespace
} // namespace Karvelonite::test
