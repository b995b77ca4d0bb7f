/*
 * Runs the same firmware update tests against two flash chips, the one on the carrier card and the
 * one on its connect board, with the export, geometry and addresses taken from a parameter. Each
 * update writes a temporary file through the exported function, after which the tests inspect the
 * simulated chip: its content, the sectors erased, the number of bytes programmed and whether it
 * is still selected. Faults are set up in the chip, in the controller's status register or in the
 * driver calls, and a later update often has to succeed to show that nothing was left in a bad
 * state.
 */
#include "tests/support/rig.h"

#include <random>

namespace Karvelonite::test {
namespace {

constexpr std::uint32_t kImage = 0x40'0000;

// The generator starts from its default seed on each call, so a given size yields the same bytes
// every time, and a failure can be repeated.
std::string imageOf(std::size_t size)
{
    std::minstd_rand random;
    std::string image(size, '\0');
    for (char& byte : image)
        byte = static_cast<char>(random() >> 8);
    return image;
}

std::string textAt(const sim::NorFlash& flash, std::uint32_t address, std::size_t length)
{
    const auto bytes = flash.content(address, length);
    return {bytes.begin(), bytes.end()};
}

// The progress callback is a plain function without a context argument, so its results go into a
// global. The fixture's constructor empties it, which keeps tests independent of each other.
std::vector<std::size_t> reports;

int noteProgress(std::size_t bytesWritten)
{
    reports.push_back(bytesWritten);
    return 1;
}

// A return value of 0 stops the update, while the 1 of noteProgress lets it go on.
int abortAtOnce(std::size_t)
{
    return 0;
}

struct Target
{
    const char* name;
    decltype(&bs_updateFirmware) update;
    std::uint32_t page;
    std::uint32_t sector;
    std::size_t capacity;
    sim::RegisterWrite silentReceiver; ///< a status that never shows data
};

// googletest finds this by argument-dependent lookup, and PrintToStringParamName builds test names
// from it, so each target's name must be unique and made of letters, digits or underscores.
void PrintTo(const Target& target, std::ostream* stream)
{
    *stream << target.name;
}

// Sizes are in bytes. Counted from kImage, the carrier's 12 MiB end at 0x100'0000 and the board's
// 4 MiB at 0x80'0000, the address where the connect board's identity record starts.
const Target kCarrier{"carrier", bs_updateFirmware, 256, 64 << 10, 12 << 20, {0xE000'D004, 0}};
const Target kBoard{"board", bsc_updateFirmware, 512, 256 << 10, 4 << 20, {0x4000'2064, 1}};

class FirmwareUpdate : public Rig, public WithParamInterface<Target>
{
protected:
    FirmwareUpdate() { reports.clear(); }

    KR_ErrorCode update(const std::string& image, kr_progresscallback_t progress = nullptr)
    {
        // The file has to exist until the update returns, so it is a named local and not a
        // temporary within an argument.
        const TemporaryFile file{image};
        return target.update(slot, file.name(), progress);
    }

    void expectUpdateToWork()
    {
        const std::string image = imageOf(1000);
        ASSERT_EQ(update(image), SUCCESS);
        EXPECT_EQ(textAt(flash, kImage, image.size()), image);
    }

    // Members are initialised in the order of declaration, and flash needs both target and pxi, so
    // these three must keep their order.
    const Target& target = GetParam();
    sim::PxiCard& pxi = attachCard();
    sim::NorFlash& flash = target.update == bs_updateFirmware ? pxi.flash : pxi.board().flash;
};

INSTANTIATE_TEST_SUITE_P(Of, FirmwareUpdate, Values(kCarrier, kBoard), PrintToStringParamName());

TEST_P(FirmwareUpdate, ProgramsExactlyTheFileWhateverItsLength)
{
    // The sizes lie on and next to the multiples of 4, 256 and 512, where a last word or page is
    // partly filled.
    for (const std::size_t size : {1, 2, 3, 4, 251, 253, 255, 256, 257, 512, 513, 1023, 1024}) {
        SCOPED_TRACE(size);
        flash.erased.clear();
        flash.programmed = 0;
        const std::string image = imageOf(size);

        ASSERT_EQ(update(image), SUCCESS);

        // The eight bytes behind the image must still be erased, and the count below shows that no
        // padding was programmed either.
        EXPECT_EQ(textAt(flash, kImage, size + 8), image + std::string(8, '\xFF'));
        EXPECT_EQ(flash.programmed, size);
        EXPECT_THAT(flash.erased, ElementsAre(kImage));
    }
}

TEST_P(FirmwareUpdate, ErasesOnlyTheSectorsThatTheFileReaches)
{
    const std::uint32_t second = kImage + target.sector;
    // The old content, 0x5A or 'Z', begins one byte before the image and fills three sectors, so
    // bytes that should survive can be told from erased ones on both sides.
    const std::vector<std::uint8_t> old(3 * target.sector + 1, 0x5A);
    flash.preload(kImage - 1, old);

    std::string image = imageOf(target.sector);
    ASSERT_EQ(update(image), SUCCESS);
    EXPECT_THAT(flash.erased, ElementsAre(kImage));
    EXPECT_TRUE(textAt(flash, kImage - 1, image.size() + 2) == 'Z' + image + 'Z');

    // One byte more than a sector reaches into the second one. The list of erased sectors keeps
    // growing, so the first kImage below still belongs to the previous update.
    image += '!';
    ASSERT_EQ(update(image), SUCCESS);
    EXPECT_THAT(flash.erased, ElementsAre(kImage, kImage, second));
    EXPECT_EQ(textAt(flash, second, 2), "!\xFF");
    // The second sector is erased up to its last byte, and the third keeps its first. On the
    // carrier these are 0x41'FFFF and 0x42'0000.
    EXPECT_EQ(textAt(flash, second + target.sector - 1, 2), "\xFFZ");
}

TEST_P(FirmwareUpdate, ReportsEachPageAndCanBeAborted)
{
    const std::string image = imageOf(2 * target.page + 5);
    ASSERT_EQ(update(image, noteProgress), SUCCESS);
    // Reports are running totals, not page sizes: the carrier gives 256, 512 and 517.
    EXPECT_THAT(reports, ElementsAre(target.page, 2 * target.page, image.size()));

    flash.programmed = 0;
    EXPECT_EQ(update(image, abortAtOnce), PROGRAMMINGABORTED);
    EXPECT_EQ(log.lastError(),
              "flashdevice::WriteFile: Programming of firwmare was aborted by callback");
    // The callback comes after a page is written, so even an immediate abort leaves one page
    // programmed.
    EXPECT_EQ(flash.programmed, target.page);
}

TEST_P(FirmwareUpdate, RefusesAFileThatIsNoImageBeforeErasingAnything)
{
    EXPECT_EQ(update(""), PARAMETER_INVALID);
    EXPECT_THAT(log.lastError(), EndsWith("is empty"));
    EXPECT_EQ(update(std::string(target.capacity + 1, 'x')), PARAMETER_INVALID);
    EXPECT_THAT(log.lastError(), HasSubstr("is larger than"));
    EXPECT_EQ(target.update(slot, nullptr, nullptr), PARAMETER_INVALID);
    EXPECT_EQ(target.update(slot, ".", nullptr), FILE_OPEN_ERROR);
    EXPECT_EQ(target.update(slot, "missing.bin", nullptr), FILE_OPEN_ERROR);
    EXPECT_EQ(log.lastError(), "flashdevice::WriteFile: could not open file missing.bin");
    EXPECT_THAT(flash.erased, IsEmpty());

    // A file of exactly the capacity is accepted. Aborting shows that it got past the size check
    // without programming megabytes. This update does erase, so it has to follow the check above.
    EXPECT_EQ(update(std::string(target.capacity, 'x'), abortAtOnce), PROGRAMMINGABORTED);
}

TEST_P(FirmwareUpdate, RefusesAnUnusableGeometry)
{
    // Each row spoils one byte of the chip's CFI table. Offset 0x11 is inside the "QRY" signature,
    // 0x2C is the number of erase regions, and a 0 at 0x30 makes the sector size zero for both
    // targets. Offset 0x2A is the exponent of the page size: 15 gives 32768, and 32 gives
    // 4294967296, which no longer fits 32 bits.
    const struct
    {
        std::size_t offset;
        std::uint8_t value;
        const char* error;
    } tables[]{
        {0x11, 'X', "No or invalid flash CFI table."},
        {0x2C, 0, "No or invalid flash CFI table."},
        {0x30, 0, "No or invalid flash CFI table."},
        {0x2A, 15, "flash page size (32768) out of bound "},
        {0x2A, 32, "flash page size (4294967296) out of bound "},
        {0x2A, 255, "flash page size (2^255) out of bound "},
    };
    for (const auto& [offset, value, error] : tables) {
        const std::uint8_t right = std::exchange(flash.cfi[offset], value);
        EXPECT_EQ(update("image"), PROGRAMMINGABORTED) << error;
        EXPECT_THAT(log.lastError(), EndsWith(error));
        // Putting the right byte back means that each row is refused for its own error alone.
        flash.cfi[offset] = right;
    }
    EXPECT_THAT(flash.erased, IsEmpty());
}

TEST_P(FirmwareUpdate, ErasesByTheSecondOfSeveralRegions)
{
    const std::uint8_t smallSectors[]{31, 0, 1, 0};
    // The real region has to move to second place before the first is overwritten. The small
    // regions claim 31 + 1 sectors of 1 * 256 bytes; erasing by those would take four erases for
    // 1000 bytes, not the single one expected below.
    std::copy_n(&flash.cfi[0x2D], 4, &flash.cfi[0x31]);
    std::ranges::copy(smallSectors, &flash.cfi[0x2D]);
    std::ranges::copy(smallSectors, &flash.cfi[0x35]);
    flash.cfi[0x2C] = 3;

    expectUpdateToWork();
    EXPECT_THAT(flash.erased, ElementsAre(kImage));
}

TEST_P(FirmwareUpdate, FindsAStuckBit)
{
    flash.stuckBit = {kImage + 600, 3, true};

    // Offset 600 is the last byte of the file, so verification has to reach the very end. Bit 3
    // makes the zero there read back as 8.
    EXPECT_EQ(update(std::string(601, '\0')), PROGRAMMING_FAILED);
    EXPECT_THAT(log.errors(), ElementsAre("flashdevice::VerifyFile: Verification failed!",
                                          HasSubstr("Readback of firmware image incorrect!")));
}

TEST_P(FirmwareUpdate, GivesUpOnAFlashThatStaysBusyOrAControllerThatStaysSilent)
{
    flash.staysBusy = true;
    EXPECT_EQ(update("image"), TIMEOUT);
    EXPECT_THAT(log.lastError(), HasSubstr("erase a sector"));
    flash.staysBusy = false;

    const auto [status, silent] = target.silentReceiver;
    // With all bits masked, the status register keeps returning the target's silent value until
    // the empty mask below releases it.
    pxi.registers.stickBits(status, ~0u, silent);
    EXPECT_EQ(update("image"), TIMEOUT);
    EXPECT_FALSE(flash.isSelected());
    pxi.registers.stickBits(status, 0, 0);

    expectUpdateToWork();
}

TEST_P(FirmwareUpdate, ReleasesTheFlashWhicheverTransferFailsAndWorksAgain)
{
    const TemporaryFile file{"7 bytes"};
    // Scanning now keeps its driver calls out of the count, so call 1 belongs to the update.
    ASSERT_EQ(scanBS(), SUCCESS);

    for (std::uint64_t call = 1;; ++call) {
        SCOPED_TRACE(call);
        computer.faults.failAt(call);
        const KR_ErrorCode result = target.update(slot, file.name(), nullptr);
        if (!computer.faults.hasStruck())
            break;
        ASSERT_EQ(result, IO_ERROR);
        ASSERT_FALSE(flash.isSelected());

        // With the link down for longer, the chip cannot even be released.
        computer.faults.failFrom(call);
        ASSERT_EQ(target.update(slot, file.name(), nullptr), IO_ERROR);
        computer.faults.clear();
        // The chip may still be selected from the update before, so this one has to recover from
        // that state by itself.
        ASSERT_EQ(target.update(slot, file.name(), nullptr), SUCCESS);
    }
    computer.faults.clear();
    EXPECT_EQ(textAt(flash, kImage, 8), "7 bytes\xFF");
}

// An update is the way out of a corrupt, unknown or outdated firmware, so none of these states may
// bar it. This test and the next two cover one each.
TEST_P(FirmwareUpdate, WorksInRecoveryMode)
{
    pxi.board().imageIsCorrupt = true;
    expectUpdateToWork();
}

TEST_P(FirmwareUpdate, WorksWithUnknownBoardFirmware)
{
    pxi.board().firmware.name = "Something else";
    expectUpdateToWork();
}

TEST_P(FirmwareUpdate, WorksWithOldFirmware)
{
    --pxi.firmware.version;
    --pxi.board().firmware.version;
    expectUpdateToWork();
}

} // namespace
} // namespace Karvelonite::test
