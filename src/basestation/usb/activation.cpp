#include "basestation/usb/activation.h"

#include "basestation/usb/box.h"
#include "core/text.h"
#include "core/version.h"
#include "core/wait.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace Karvelonite {
namespace {

constexpr Origin kWarmBoot{"WarmBoot"};

constexpr Version kImageVersion{3, 3, 134};
constexpr std::string_view kInitialPlatform = "KarveLonite DorVak Initial";
constexpr const char* kOverrideFile = "KRDV_ACQ.bin";
constexpr std::size_t kIdentifierLength = 32;
constexpr auto kBootTime = 100ms;

constinit const BootFirmware* replacementFirmware = nullptr;

BootFirmware bootFirmware()
{
    return replacementFirmware ? *replacementFirmware : builtInFirmware();
}

void reportUnless(bool present, const char* setting)
{
    if (!present)
        kWarmBoot.error("Cannot load firmware into the box: the library was built without ",
                        setting);
}

bool WarmBoot(regIO& io, ConstBytes image)
{
    const std::optional<std::uint32_t> trigger = bootFirmware().trigger;
    reportUnless(!image.empty(), "KARVELON_ACQ_IMAGE");
    reportUnless(trigger.has_value(), "KARVELON_BOOT_TRIGGER");
    if (image.empty() || !trigger)
        return false;

    kWarmBoot.trace("Warmboot start");
    io.Write(boxreg::bootImage, image, Addressing::advancing);
    io.Write(boxreg::bootWordCount, static_cast<std::uint32_t>(image.size() / 4));
    io.Write(boxreg::bootTrigger, *trigger);
    sleep_ms(kBootTime);
    return true;
}

/// Empty unless the whole file could be read.
std::vector<std::uint8_t> readImage(const char* fileName)
{
    std::error_code failure;
    const std::uintmax_t size = std::filesystem::file_size(fileName, failure);
    std::vector<std::uint8_t> image(failure ? 0 : size);
    std::ifstream file{fileName, std::ios::binary};
    if (!file.read(reinterpret_cast<char*>(image.data()), std::ssize(image)))
        image.clear();
    return image;
}

bool WarmBoot(regIO& io, const char* fileName)
{
    kWarmBoot.trace("Found DorVak firmware image: ", fileName);
    const std::vector<std::uint8_t> image = readImage(fileName);
    if (image.empty()) {
        kWarmBoot.error("Firmware image ", fileName, " is empty or cannot be read");
        return false;
    }
    return WarmBoot(io, image);
}

Version readVersion(regIO& io)
{
    return Version::fromWord(io.Read(boxreg::firmwareVersion));
}

} // namespace

void useFirmware(const BootFirmware* firmware)
{
    replacementFirmware = firmware;
}

std::unique_ptr<basestation> Dorvak_Activate(std::shared_ptr<krIO> io, int serialNumber)
{
    const bool hasOverride = std::ifstream{kOverrideFile}.is_open();

    here().trace("Read firmware identifier of board ", serialNumber);
    char platform[kIdentifierLength] = {};
    io->readString(boxreg::platformString, platform, sizeof platform);
    here().trace("PlatformString = \"", fieldText(platform), '"');
    const bool isCurrent =
        readVersion(*io) == kImageVersion && fieldText(platform) != kInitialPlatform;

    // Whether or not it boots, the box is then taken for what it says it is.
    if (hasOverride)
        WarmBoot(*io, kOverrideFile);
    else if (!isCurrent)
        WarmBoot(*io, bootFirmware().image);

    const Version version = readVersion(*io);
    firmware_Info firmware{version.major, version.minor, version.build, {}};
    io->readString(boxreg::probeString, firmware.name, kIdentifierLength);
    here().trace("ProbeString = \"", fieldText(firmware.name), "\" ", version);

    auto box = bs_dorvak_multiprobe::TryCreate(std::move(io), firmware, serialNumber);
    if (!box)
        here().trace("No basestation driver for '", fieldText(firmware.name), "'.");
    return box;
}

} // namespace Karvelonite
