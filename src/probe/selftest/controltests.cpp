/*
 * Checks that a probe accepts its configuration: a changed register must read back as written, and
 * a chain upload that fails is reported with its chain number.
 */
#include "probe/selftest/controltests.h"

namespace Karvelonite::selftest {

void testReadBack(const i2cbusdevice& asic, std::uint8_t scratchRegister, const Origin& origin)
{
    // The flipped bits make the written value differ from the old one whatever that was: 0x00
    // becomes 0xA5, 0xFF becomes 0x5A. A register that ignores writes is thus noticed.
    constexpr std::uint8_t kFlippedBits = 0xA5;
    const std::uint8_t original = asic.read(scratchRegister);
    const std::uint8_t written = original ^ kFlippedBits;
    asic.write(scratchRegister, written);
    if (const std::uint8_t found = asic.read(scratchRegister); found != written)
        origin.fail(READBACK_ERROR, "readback, expected ", hex0x(written), ", but ", hex0x(found),
                    " found.");
    asic.write(scratchRegister, original);
}

void testChain(int chain, const std::function<void()>& upload, ChainReport report,
               const Origin& origin)
{
    constexpr std::string_view kFailure = "Unknown error while uploading SRChain ";
    try {
        upload();
    } catch (const kr_exception& cause) {
        // This relies on fail not returning, or the second report would follow.
        if (report == ChainReport::numberOnly)
            origin.fail(ERROR_SR_CHAIN, kFailure, chain);
        origin.fail(ERROR_SR_CHAIN, kFailure, chain, ": ", cause.what(), " [",
                    static_cast<int>(cause.errorCode()), "]");
    }
}

} // namespace Karvelonite::selftest
