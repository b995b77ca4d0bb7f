/*
 * Restarts the connect board's FPGA from the image in its flash and picks the object that will
 * stand for it. bootBoard queues the restart through reboot; whether that succeeds sends control
 * to chooseDriver or to recover. Both identify the board with readFirmware and return a usable
 * object, so the result is not null.
 */
#include "basestation/pxi/boardboot.h"

#include "basestation/pxi/boardregisters.h"
#include "basestation/pxi/carrier.h"
#include "basestation/pxi/flashlayout.h"
#include "basestation/pxi/multiprobebsc.h"
#include "basestation/pxi/optobsc.h"
#include "core/text.h"
#include "core/wait.h"

namespace Karvelonite {
namespace {

constexpr Origin kGetBSC{"basestation_PXI", "getBSC"};

// Tried in this order, and the first function that returns a driver wins. Each returns null for
// firmware it does not accept, so a new kind of board needs an entry here.
constexpr std::array kBoardDrivers{multiprobe_bsc::TryCreate, opto_bsc::TryCreate};

constexpr auto kBootTime = 100ms;
// Typed as milliseconds so that the countdown in recover can subtract half a second at a time: 30
// s makes 60 steps.
constexpr std::chrono::milliseconds kRecoveryTime = 30s;
constexpr auto kRecoveryStep = 500ms;

/// The FPGA's port to its own configuration logic.
namespace icap {
constexpr std::uint32_t reset = 0x1C;
constexpr std::uint32_t sendFifo = 0x01;

constexpr std::uint32_t dummy = 0xFFFF'FFFF;
constexpr std::uint32_t sync = 0xAA99'5566;
constexpr std::uint32_t noOperation = 0x2000'0000;
constexpr std::uint32_t writeBootAddress = 0x3002'0001;
constexpr std::uint32_t writeCommand = 0x3000'8001;
constexpr std::uint32_t reprogram = 0x0000'000F;
} // namespace icap

// The boot address goes in with its bytes reversed: 0x00400000 becomes 0x00004000.
constexpr std::uint32_t byteSwapped(std::uint32_t word)
{
    return word << 24 | (word & 0xFF00) << 8 | (word >> 8 & 0xFF00) | word >> 24;
}

/// A board that does not come up leaves the last read unanswered.
void reboot(regIO& io, std::uint32_t flashAddress)
{
    io.Write(board::configurationControl, icap::reset);
    // The whole sequence is queued before sendFifo releases it, and each value must directly
    // follow the word that announces it.
    for (const std::uint32_t word :
         {icap::dummy, icap::sync, icap::noOperation, icap::writeBootAddress,
          byteSwapped(flashAddress), icap::writeCommand, icap::reprogram, icap::noOperation})
        io.Write(board::configurationFifo, word);
    io.Write(board::configurationControl, icap::sendFifo);
    sleep_ms(kBootTime);
    // The value is dropped. What counts is whether the read succeeds, as bootBoard judges the boot
    // by it.
    io.Read(board::configurationControl);
}

firmware_Info readFirmware(regIO& io)
{
    firmware_Info firmware{};
    io.readString(board::identifier, firmware.name, sizeof firmware.name);

    std::uint32_t word = io.Read(board::version);
    if (word == 0) {
        kGetBSC.trace("Reading MPXC version legacy version address 0x400000FC");
        word = io.Read(board::legacyVersion);
    }
    const Version version = Version::fromWord(word);
    firmware.major = version.major;
    firmware.minor = version.minor;
    firmware.build = version.build;
    return firmware;
}

std::unique_ptr<bsconnect> chooseDriver(basestation& station, std::uint32_t geographicAddress)
{
    const firmware_Info firmware = readFirmware(station.io());
    for (const auto tryCreate : kBoardDrivers)
        if (auto driver = tryCreate(station, firmware, geographicAddress))
            return driver;

    kGetBSC.warning("Slot ", geographicAddress,
                    ": no matching PXI BSC Driver for firmware Version ID '",
                    fieldText(firmware.name), "', ", Version::of(firmware));
    return std::make_unique<bsconnect_fallback>(station, firmware);
}

// Tries no driver, even if the firmware would match one. An exception from the reset or from the
// test read goes on to the caller of bootBoard.
std::unique_ptr<bsconnect> recover(basestation& station, std::uint32_t geographicAddress)
{
    kGetBSC.error("Could not boot BSC, Slot enters recovery mode.");
    for (auto left = kRecoveryTime; left > 0ms; left -= kRecoveryStep) {
        kGetBSC.warning("Wait for recovery boot... ", std::chrono::duration<double>{left}.count());
        sleep_ms(kRecoveryStep);
    }

    kGetBSC.info("Reset PCIe after recovery");
    station.io().reset();
    kGetBSC.info("Test communication...");
    firmware_Info firmware = readFirmware(station.io());
    kGetBSC.info("PCIe communication passed");

    // Cleared first so that no tail of the name read from the board is left behind the new one.
    // The version numbers stay as read.
    std::ranges::fill(firmware.name, '\0');
    copyText("RecoveryBoot", firmware.name, sizeof firmware.name);
    kGetBSC.warning("Slot ", geographicAddress, " starting in recovery mode");
    return std::make_unique<bsconnect_fallback>(station, firmware);
}

} // namespace

std::unique_ptr<bsconnect> bootBoard(basestation& station)
{
    // This register belongs to the carrier, not to the board that is about to restart.
    const std::uint32_t geographicAddress = station.io().Read(carrier::geographicAddress);
    const bool booted = tolerate([&] { reboot(station.io(), flashlayout::boardImage.address); });
    return booted ? chooseDriver(station, geographicAddress) : recover(station, geographicAddress);
}

} // namespace Karvelonite
