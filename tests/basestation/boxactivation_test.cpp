/*
 * Checks which firmware image a simulated box is made to boot when it is mapped, and what happens
 * if there is none to give. The fixture supplies made-up firmware and a private working directory,
 * and imagesBooted() maps the box afresh and returns what it booted. Tests vary the running
 * version, the built-in firmware or the override file between such calls.
 */
#include "basestation/usb/activation.h"
#include "tests/support/rig.h"

#include <fstream>

namespace Karvelonite {

BootFirmware madeUpFirmware();

namespace test {
namespace {

namespace fs = std::filesystem;

// A relative name, so it is looked up in the current directory, which the fixture therefore
// changes.
constexpr const char* kOverrideFile = "KRDV_ACQ.bin";

/// Works in a directory of its own, since an override file would reach every test that runs there.
class BoxActivation : public Rig
{
protected:
    BoxActivation()
    {
        attachBox();
        useFirmware(&firmware);
        fs::create_directory(m_directory);
        fs::current_path(m_directory);
    }

    // The firmware is withdrawn before the member it points to is destroyed, and the directory is
    // left before it is removed.
    ~BoxActivation() override
    {
        useFirmware(nullptr);
        fs::current_path(m_originalDirectory);
        fs::remove_all(m_directory);
    }

    /// The images that the box boots while it is mapped anew.
    std::vector<std::string> imagesBooted()
    {
        unloadLibrary();
        EXPECT_EQ(mapBS(kBoxSerialNumber, slot), SUCCESS);
        std::vector<std::string> images;
        // Empties the box's list as it reads it, so that each call reports only its own boots.
        for (const sim::ByteString& image : std::exchange(box().bootedImages, {}))
            images.emplace_back(image.begin(), image.end());
        return images;
    }

    BootFirmware firmware = madeUpFirmware();

private:
    // Members are initialised in this order: the directory's name needs the unique name, and the
    // original directory is read before the constructor body leaves it.
    TemporaryFile m_uniqueName{""};
    fs::path m_directory = fs::absolute(std::string{m_uniqueName.name()} + ".d");
    fs::path m_originalDirectory = fs::current_path();
};

TEST_F(BoxActivation, BootsEveryBoxThatDoesNotRunTheCurrentImage)
{
    // The current build is 3.3.134. 0x0303'0085 is build 133, one older, and 0x0304'0000 is newer,
    // yet both are replaced.
    const sim::UsbBox::Firmware others[] = {
        {.platform = "KarveLonite DorVak Initial", .probe = ""},
        {.version = 0x0303'0085},
        {.version = 0x0304'0000},
    };
    for (const auto& other : others) {
        box().firmware = other;
        EXPECT_THAT(imagesBooted(), ElementsAre("made-up image"));

        const auto info = valueOf<firmware_Info>(bs_getFirmwareInfo, slot);
        EXPECT_THAT(info, FieldsAre(3, 3, 134, StrEq("Karvelonite Multiprobe")));
    }
    EXPECT_THAT(imagesBooted(), IsEmpty());
}

TEST_F(BoxActivation, BootsTheOverrideFileEveryTime)
{
    // The 0x1A and the line ending arrive unchanged only if the file is read as binary.
    const std::string image = std::string(4000, '\x1A') + "\r\n";
    std::ofstream{kOverrideFile, std::ios::binary} << image;
    firmware.image = {};

    EXPECT_THAT(imagesBooted(), ElementsAre(image));
    EXPECT_THAT(imagesBooted(), ElementsAre(image));
}

TEST_F(BoxActivation, NeverBootsAnEmptyOrUnreadableOverrideFile)
{
    std::ofstream{kOverrideFile}.close();
    EXPECT_THAT(imagesBooted(), IsEmpty());
    EXPECT_EQ(log.lastError(), "WarmBoot: Firmware image KRDV_ACQ.bin is empty or cannot be read");

    fs::remove(kOverrideFile);
    // A directory of that name exists but cannot be read as a file.
    fs::create_directory(kOverrideFile);
    EXPECT_THAT(imagesBooted(), IsEmpty());
}

TEST_F(BoxActivation, WithoutABuildSettingWritesNothingAndGoesOnWithWhatRuns)
{
    const std::pair<BootFirmware, const char*> builds[] = {
        {{{}, firmware.trigger}, "KARVELON_ACQ_IMAGE"},
        {{firmware.image, {}}, "KARVELON_BOOT_TRIGGER"},
    };
    box().firmware.version = 0x0303'0085;
    box().wiretap = [](sim::ConstBytes request, sim::Bytes) {
        const bool isInBootArea = request[19] == 0;
        EXPECT_FALSE(isInBootArea);
    };

    for (const auto& [build, setting] : builds) {
        firmware = build;
        log.clear();
        EXPECT_THAT(imagesBooted(), IsEmpty());
        EXPECT_THAT(log.errors(), ElementsAre(EndsWith(setting)));
        // Build 133 is still running, so mapping succeeded without a boot.
        EXPECT_EQ(valueOf<firmware_Info>(bs_getFirmwareInfo, slot).build, 133U);
    }
}

TEST_F(BoxActivation, HasADriverOnlyForTheExactProbeString)
{
    for (const char* probe : {"Karvelonite Multiprobe ", "karvelonite multiprobe"}) {
        box().firmware.probe = probe;
        EXPECT_EQ(mapBS(kBoxSerialNumber, slot), FAILED);
        EXPECT_FALSE(valueOf<bool>(detectBS, slot));
    }
}

} // namespace
} // namespace test
} // namespace Karvelonite
