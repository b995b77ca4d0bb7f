/*
 * Checks which port emulation modes go with which slot emulator type, against one table of allowed
 * pairs. The first test asks the checking function directly for each pair; the second sets the
 * modes on a port of an opened box and watches the port's own state. Both raise the log level to 5
 * to see the messages about refused pairs.
 */
#include "device/emulation.h"
#include "tests/basestation/openbox.h"

namespace Karvelonite::test {
namespace {

constexpr int kModes = 8;
constexpr int kTypes = 6;

/// By slot emulator type, then by port emulation mode. The last row and column are values that
/// name no emulator and no headstage.
constexpr bool kAllowed[kTypes][kModes] = {
    {true, true, true, false, false, false, false, false},    // KR2
    {true, false, false, true, false, false, false, false},   // KRM
    {true, false, false, false, true, false, false, false},   // KRM2b
    {true, false, false, false, false, true, false, false},   // KRM2c
    {true, false, false, false, false, false, true, false},   // Vintaro
    {false, false, false, false, false, false, false, false}, // no emulator
};

using EmulationModes = SimTest;

TEST_F(EmulationModes, EachEmulatorTypeTakesOnlyItsOwnHeadstages)
{
    log.setLevel(5);
    for (int type = 0; type < kTypes; ++type)
        for (int mode = 0; mode < kModes; ++mode)
            EXPECT_EQ(verify_port_emulation_mode(SlotEmulatorType{type}, PortEmulationMode{mode}),
                      kAllowed[type][mode])
                << "type " << type << ", mode " << mode;

    // Type 5 is the last row, where even mode 0 is refused.
    EXPECT_THAT(log.lines(5), Contains("bscport::verify_port_emulation_mode: Slot emulator type "
                                       "Unknown (5) not found in valid emulation combinations"));
}

TEST_F(OpenBox, APortEmulatesOnlyWhatItsBoxCanEmulate)
{
    log.setLevel(5);
    bscport& port = driver().getPort(0);
    // The box has no emulator for the last two rows.
    for (int type = 0; type < kTypes - 2; ++type) {
        driver().setEmulatorType(SlotEmulatorType{type});
        // Mode 0 is none, which these four types all accept, so it is left out here and serves as
        // the resting state between attempts.
        for (int mode = 1; mode < kModes; ++mode) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", mode " << mode);
            const KR_ErrorCode result =
                resultOf([&] { port.setEmulationMode(PortEmulationMode{mode}); });
            if (kAllowed[type][mode]) {
                EXPECT_EQ(result, SUCCESS);
                // Going back to none lets the check after the branches hold for both outcomes: a
                // refused mode must not have changed the port.
                EXPECT_EQ(resultOf([&] { port.setEmulationMode(PortEmulationMode::none); }),
                          SUCCESS);
            } else {
                EXPECT_EQ(result, PARAMETER_INVALID);
            }
            EXPECT_EQ(port.emulationMode(), PortEmulationMode::none);
        }
    }
    // This is type 0 with mode 4, one of the refused pairs of the table.
    EXPECT_THAT(log.lines(5), Contains("bscport::setEmulationMode: Port emulation mode KRM 2b "
                                       "invalid for slot emulator type KR2"));
}

} // namespace
} // namespace Karvelonite::test
