/*
 * Tests EEPROM and expander drivers over the headstage link, with simulated chips behind it. The
 * EEPROM tests run once for each of three chip types through the common EEPROM interface, so all
 * drivers have to agree on paging, wrapping and text handling. The remaining tests use one chip
 * each and count lost acknowledges or watch the pin levels.
 */
#include "bus/bu9889gul.h"
#include "bus/cat24c04.h"
#include "bus/m24128.h"
#include "bus/pca9570.h"
#include "sim/chips/expanders.h"
#include "tests/bus/linkrig.h"

#include <numeric>

namespace Karvelonite::test {
namespace {

using ChipType = sim::Eeprom::Type;
constexpr std::uint8_t kAddress = 0xA4;

// Counts from 1, so that up to 254 bytes none equals the 0xFF of an erased cell or a zero.
ByteVector counting(std::size_t length)
{
    ByteVector bytes(length);
    std::iota(bytes.begin(), bytes.end(), 1);
    return bytes;
}

class EepromOfEachType : public AwakeLinkRig, public WithParamInterface<ChipType>
{
protected:
    std::unique_ptr<EEPROM> makeDriver() const
    {
        switch (GetParam()) {
        case ChipType::cat24c04: return std::make_unique<drv_cat24c04>(bus, kAddress);
        case ChipType::bu9889gul: return std::make_unique<drv_bu9889gul_w>(bus, kAddress);
        default: return std::make_unique<drv_m24128_df>(bus, kAddress);
        }
    }

    // The chip is fitted before its driver is made; both depend on the same parameter and so
    // always match.
    sim::Eeprom& chip = headstage.fitEeprom(GetParam());
    std::unique_ptr<EEPROM> eeprom = makeDriver();
};

INSTANTIATE_TEST_SUITE_P(Bus, EepromOfEachType,
                         Values(ChipType::cat24c04, ChipType::bu9889gul, ChipType::m24128));

TEST_P(EepromOfEachType, WriteAcrossPagesLandsWhereItShouldAndReadsBack)
{
    const ByteVector data = counting(150);
    eeprom->Write(10, data);
    // The chip answers again right after the call, so Write must have waited until the last page
    // was stored.
    EXPECT_TRUE(chip.acknowledges());
    EXPECT_EQ(chip.bytes(10, 150), data);
    EXPECT_THAT(chip.bytes(0, 10), Each(0xFF));
    EXPECT_THAT(chip.bytes(160, 96), Each(0xFF));

    ByteVector readBack(150);
    EXPECT_EQ(eeprom->Read(10, readBack), 150u);
    EXPECT_EQ(readBack, data);

    eeprom->Write(200, 0x5A);
    EXPECT_THAT(chip.bytes(199, 3), ElementsAre(0xFF, 0x5A, 0xFF));
    EXPECT_EQ(eeprom->Read(200), 0x5A);
}

// Addresses are taken modulo 256 on every type, even where the chip itself is larger: 254 and 255
// are followed by 0 and 1.
TEST_P(EepromOfEachType, WriteWrapsAt256)
{
    eeprom->Write(254, counting(4));
    EXPECT_THAT(chip.bytes(254, 2), ElementsAre(1, 2));
    EXPECT_THAT(chip.bytes(0, 3), ElementsAre(3, 4, 0xFF));
}

TEST_P(EepromOfEachType, TextEndsAtItsZeroOrAtTheEndOfTheBuffer)
{
    chip.burnText(20, "KR7575", 8);
    EXPECT_EQ(eeprom->ReadString(20, 12), "KR7575");

    char text[] = "------";
    // A buffer of size 0 has no room even for the terminator, so it must stay untouched. With size
    // 4, three characters and the terminator fit.
    eeprom->ReadString(20, text, 0);
    EXPECT_STREQ(text, "------");
    eeprom->ReadString(20, text, 4);
    EXPECT_THAT(text, ElementsAre('K', 'R', '7', '\0', '-', '-', '\0'));
}

TEST_P(EepromOfEachType, ChipThatNeverComesBackEndsInATimeout)
{
    // The write still gets through, and the chip disappears at the first read frame, which the
    // driver sends to find out whether the page is stored.
    port.channel().onFrame = [&](const sim::Frame& frame) {
        if (frame.isRead())
            headstage.chips().detach(kAddress);
    };
    EXPECT_EQ(resultOf([&] { eeprom->Write(0, counting(4)); }), TIMEOUT);
    EXPECT_THAT(log.lastError(), EndsWith("Timeout waiting for the EEPROM to store a page"));
}

using HeadstageChips = AwakeLinkRig;

TEST_F(HeadstageChips, EepromDetectionTriesAsOftenAsItIsTold)
{
    headstage.fitEeprom();
    drv_cat24c04 eeprom{bus, kAddress};
    // The chip is present and answering, but zero tries means that it is never asked.
    EXPECT_FALSE(eeprom.Detect(0));
    port.channel().dropAcknowledges(2);
    EXPECT_FALSE(eeprom.Detect(2));
    // The two tries above used up both dropped acknowledges, so they are set up anew; the third
    // try is then the first to be answered.
    port.channel().dropAcknowledges(2);
    EXPECT_TRUE(eeprom.Detect(3));
}

TEST_F(HeadstageChips, ExpanderWithoutRegistersChangesOnePin)
{
    sim::Pca9570 chip;
    headstage.chips().attach(0x48, chip);
    const auto expander = make_drv_pca9570(0x48, bus);
    expander->writePins(0x01);

    ByteVector changes;
    // Hooked up after the first write, so only the two pin changes are seen. Each must be one step
    // that keeps the other pins: 0x01 becomes 0x05, then 0x04.
    chip.outputs.onChange = [&](std::uint8_t levels) { changes.push_back(levels); };
    expander->SetPin(2, true);
    expander->SetPin(0, false);
    EXPECT_TRUE(expander->GetPin(2));
    EXPECT_FALSE(expander->GetPin(0));
    EXPECT_THAT(changes, ElementsAre(0x05, 0x04));
}

} // namespace
} // namespace Karvelonite::test
