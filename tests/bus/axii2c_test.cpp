/*
 * Tests the AXI I2C bus driver against a simulated controller at register level, and then three
 * chip drivers on top of it. The fixture maps the controller into a simulated register space and
 * puts one EEPROM on its segment; other chips are attached by the tests that need them. Faults
 * come from absent devices, from status bits that are stuck and from transfers that fail after a
 * set number. After most of them a normal read has to work, which shows that the controller was
 * left usable.
 */
#include "bus/adc128d818.h"
#include "bus/axii2c.h"
#include "bus/cat24c04.h"
#include "bus/pca9654.h"
#include "sim/chips/adc128d818.h"
#include "sim/chips/axiiic.h"
#include "sim/chips/eeprom.h"
#include "sim/chips/expanders.h"
#include "tests/support/fixture.h"
#include "tests/support/simio.h"

#include <numeric>

namespace Karvelonite::test {
namespace {

class BoardBus : public SimTest
{
protected:
    static constexpr std::uint32_t kBase = 0x8001'0000;
    static constexpr std::uint32_t kStatus = kBase + 0x104;
    static constexpr std::uint8_t kEeprom = 0xA0;
    static constexpr std::uint8_t kAbsent = 0x50;

    BoardBus()
    {
        io->registers.map(kBase, sim::AxiIic::kBytes, controller);
        memory.attachTo(segment, kEeprom);
        memory.burnText(0, "abcdefgh", 8);
    }

    // The controller refers to the segment, and the bus is built from io, so this order of
    // declaration is needed for construction and, in reverse, for destruction.
    sim::I2cSegment segment;
    sim::AxiIic controller{segment};
    sim::Eeprom memory;
    std::shared_ptr<SimIO> io = std::make_shared<SimIO>();
    std::shared_ptr<drv_axii2c> bus = std::make_shared<drv_axii2c>(io, kBase);
};

TEST_F(BoardBus, AbsentDeviceLeavesTheControllerUsable)
{
    std::uint8_t block[4]{};
    EXPECT_FALSE(bus->detectDevice(kAbsent));
    EXPECT_EQ(bus->Read(kAbsent, 0, block), 0u);
    // The count is the full length although no device answered, so it is no proof of delivery.
    // Only the read of a single byte below reports the absent device, by a timeout.
    EXPECT_EQ(bus->Write(kAbsent, 0, block), 4u);
    bus->Write(kAbsent, 0, 1);
    EXPECT_THAT(log.errors(), IsEmpty());

    EXPECT_EQ(clock.measure([&] { EXPECT_THROW(bus->Read(kAbsent, 0), kr_timeout_exception); }),
              51ms);
    EXPECT_EQ(log.lastError(), "drv_axii2c::Read: Timeout during I2C read");

    EXPECT_TRUE(bus->detectDevice(kEeprom));
    EXPECT_EQ(bus->Read(kEeprom, 2), 'c');
}

TEST_F(BoardBus, DetectionSendsItsCommandWordsAsFifoBlocks)
{
    const auto& writes = io->recordWrites();
    EXPECT_TRUE(bus->detectDevice(kEeprom));
    EXPECT_FALSE(bus->detectDevice(kAbsent));

    std::vector<SimIO::Transfer> commands;
    // Only writes to the transmit register count here; the other register accesses of a detection
    // are left out.
    std::ranges::copy_if(writes, std::back_inserter(commands),
                         [](const auto& write) { return write.address == kBase + 0x108; });
    const SimIO::Transfer word{kBase + 0x108, 4, Addressing::fifo};
    EXPECT_THAT(commands, ElementsAre(word, word, word)) << "START and STOP, then START alone";
}

TEST_F(BoardBus, BlocksLongerThanTheFifosArriveWhole)
{
    std::vector<std::uint8_t> data(50);
    std::iota(data.begin(), data.end(), 100);
    drv_cat24c04 eeprom{bus, kEeprom};
    eeprom.Write(10, data);
    EXPECT_EQ(memory.bytes(10, 50), data);

    std::vector<std::uint8_t> readBack(50);
    EXPECT_EQ(eeprom.Read(10, readBack), 50u);
    EXPECT_EQ(readBack, data);

    // One message of 20 bytes: the last four wrap around in the chip's page.
    bus->Write(kEeprom, 128, std::span{data}.first(20));
    // The pages have 16 bytes, so values 100 to 115 fill addresses 128 to 143, and 116 to 119 then
    // overwrite the first four. Address 132 keeps its 104. The chip driver avoids this by
    // splitting blocks, which the bus itself does not do.
    EXPECT_THAT(memory.bytes(128, 5), ElementsAre(116, 117, 118, 119, 104));
}

TEST_F(BoardBus, ByteLeftByAFailedReadIsNotTakenForTheNextAnswer)
{
    // Lets one more transfer succeed in each round before one fails, until the whole read gets
    // through. The failed read asks for 'a' at 0 and the next for 'f' at 5, so a byte left in the
    // receive FIFO would show up as a wrong letter.
    for (int transfers = 0;; ++transfers) {
        io->failAfter(transfers);
        if (resultOf([&] { bus->Read(kEeprom, 0); }) == SUCCESS)
            break;
        ASSERT_EQ(bus->Read(kEeprom, 5), 'f') << "transfer " << transfers;
    }
}

TEST_F(BoardBus, StuckControllerEndsInATimeout)
{
    std::uint8_t block[2]{};
    // The mask picks the bit and the last argument its fixed value, so bit 7 now reads as 0
    // whatever the controller does.
    io->registers.stickBits(kStatus, 0x80, 0);
    const auto& writes = io->registers.recordWrites();
    EXPECT_EQ(resultOf([&] { bus->detectDevice(kEeprom); }), TIMEOUT);
    // Nothing reached the transmit register, so detection gave up before it addressed the device.
    EXPECT_THAT(writes, ElementsAre(sim::RegisterWrite{kBase + 0x40, 0xA}));

    io->registers.stickBits(kStatus, 0x44, 0x44);
    EXPECT_EQ(resultOf([&] { bus->Read(kEeprom, 0, block); }), TIMEOUT);
    EXPECT_EQ(resultOf([&] { bus->Write(kEeprom, 0, block); }), TIMEOUT);
    // One line for each of the three timeouts above.
    EXPECT_THAT(log.errors(), SizeIs(3));
}

TEST_F(BoardBus, HasNeitherRegisterlessTransfersNorAClockSetting)
{
    EXPECT_EQ(resultOf([&] { bus->Read(kEeprom); }), NOTSUPPORTED);
    EXPECT_EQ(log.lastError(), "i2cbus::DisableI2CRegisterAddressing: Alternative I2C register "
                               "addressing modes not supported by this I2C bus");
    {
        // The guard reads the clock speed and sets it, and each step only warns. The scope closes
        // before the check, so a warning from the destructor would be counted too.
        const i2cbus::clockguard guard{*bus, 400'000};
    }
    EXPECT_THAT(log.warnings(), ElementsAre(StartsWith("drv_axii2c::getClockSpeed: "),
                                            StartsWith("drv_axii2c::setClockSpeed: ")));
}

TEST_F(BoardBus, MonitorReadsItsPinAndNeverMakesAReadingUp)
{
    sim::Adc128d818 chip;
    segment.attach(0x3A, chip);
    // The full scale is 2.56 V over 16 bits, so this input of about 0.182 V must come back as
    // exactly 0x1230.
    chip.inputs[5] = [] { return 0x1230 * 2.56 / 65536; };

    const drv_adc128d818 monitor{bus, 0x3A};
    monitor.setAdvancedConfig(1, false);
    EXPECT_EQ(chip.peek(0x07), 0x01);
    EXPECT_EQ(chip.peek(0x0B), 0x02);
    EXPECT_EQ(monitor.readChannel(5), 0x1230);

    segment.detach(0x3A);
    // Without the chip the read has to throw; returning some number would pass for a measurement.
    EXPECT_EQ(resultOf([&] { monitor.readChannel(5); }), TIMEOUT);
}

TEST_F(BoardBus, ExpanderDrivesItsOutputsAndReadsItsInputs)
{
    sim::Pca9654 chip;
    segment.attach(0x42, chip);
    chip.inputs = 0x05;

    const drv_pca9654 expander{bus, 0x42};
    // The levels are written before the pins become outputs, so that no pin drives a stale level
    // in between.
    expander.writeOutputs(0x80);
    expander.setDirection(0x0F);
    // The result tells whether the pin changed: the first call turns 0x80 into 0x90, and the
    // second finds it set already.
    EXPECT_TRUE(expander.setOutput(4, true));
    EXPECT_FALSE(expander.setOutput(4, true));
    EXPECT_EQ(chip.outputs.levels(), 0x90);
    EXPECT_TRUE(expander.getOutput(4));
    EXPECT_FALSE(expander.getOutput(5));
    // The upper four pins read back the driven 0x90 and the lower four the external 0x05.
    EXPECT_EQ(expander.readInputs(), 0x95);
}

} // namespace
} // namespace Karvelonite::test
