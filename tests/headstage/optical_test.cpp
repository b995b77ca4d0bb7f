/*
 * Checks the optical headstage, which leads blue and red light through a tree of 15 thermal
 * switches per wavelength to one of 14 emission sites. Calibration gives each switch an on and an
 * off current, from a file or call by call. Selecting a site sends a switch word and four currents
 * per wavelength over a bridge, and the simulated board tells which site is lit. Other tests cover
 * limits, refusals, failed transfers and unreadable files.
 */
#include "sim/headstage/optical.h"
#include "tests/support/rig.h"

#include <climits>
#include <cmath>
#include <set>

namespace Karvelonite::test {
namespace {

using Board = sim::OpticalHeadstage;

constexpr auto kUnknownWavelength = static_cast<wavelength_t>(2);
constexpr std::uint8_t kBridge = 0x50;

const std::string kHeader = "4001\r\n";
// Blue and red are written differently on purpose: commas and whole numbers here, semicolons, bare
// decimal points and a blank there. The last factor of each line, 14 and 0.25, marks site 13.
const std::string kBlueFactors = "1,2,3,4,5,6,7,8,9,10,11,12,13,14\r\n";
const std::string kRedFactors = ".5;.5;.5;.5;.5;.5;.5;.5;.5;.5;.5;.5;.5; 0.25\r\n";

class Optical : public Rig
{
protected:
    void SetUp() override
    {
        attachBasestation();
        board = &plug<Board>(1);
        board->dock(std::make_shared<sim::Probe>());
    }

    static KR_ErrorCode load(const std::string& content)
    {
        return setOpticalCalibration(slot, 1, 1, TemporaryFile{content}.name());
    }

    /// With the currents that the simulated switches need.
    static void calibrate()
    {
        std::ostringstream rows;
        for (const Board::Colour colour : {Board::blue, Board::red})
            for (int node = 0; node < 15; ++node)
                rows << colour << ',' << node << ',' << Board::offMilliamps(colour, node) << ','
                     << Board::onMilliamps(colour, node) << '\n';
        ASSERT_EQ(load(kHeader + kBlueFactors + kRedFactors + rows.str()), SUCCESS);
    }

    static KR_ErrorCode select(wavelength_t wavelength, int site)
    {
        return setEmissionSite(slot, 1, 1, wavelength, site);
    }

    static int selected(wavelength_t wavelength)
    {
        return valueOf<int>(getEmissionSite, slot, 1, 1, wavelength);
    }

    static double attenuation(wavelength_t wavelength, int site)
    {
        return valueOf<double>(getEmissionSiteAttenuation, slot, 1, 1, wavelength, site);
    }

    static std::pair<double, double> onAndOff(wavelength_t wavelength, int index)
    {
        double on = -1;
        double off = -1;
        EXPECT_EQ(getOpticalSwitchCalibration(slot, 1, 1, wavelength, index, &on, &off), SUCCESS);
        return {on, off};
    }

    std::vector<int> codes(Board::Colour colour) const
    {
        const sim::CurrentDac& dac = board->dac(colour);
        return {dac.code(0), dac.code(1), dac.code(2), dac.code(3)};
    }

    Board* board = nullptr;
};

TEST_F(Optical, LightReachesEverySiteWhateverTheOtherWavelengthDoes)
{
    calibrate();
    for (int site = 0; site < 14; ++site) {
        SCOPED_TRACE(site);
        // The shift of 3 keeps the two wavelengths on different sites throughout, and the modulo
        // keeps red within 0 to 13.
        const int redSite = (site + 3) % 14;
        ASSERT_EQ(select(blue450nm, site), SUCCESS);
        ASSERT_EQ(select(red638nm, redSite), SUCCESS);
        EXPECT_EQ(board->litSite(Board::blue), site);
        EXPECT_EQ(board->litSite(Board::red), redSite);
        EXPECT_EQ(selected(red638nm), redSite);
    }
}

TEST_F(Optical, StartsDarkAndSendsWordAndCurrentsAtTheBridgesSpeed)
{
    std::set<std::uint32_t> speeds;
    sim::ControlChannel& channel = port(1).channel();
    channel.onFrame = [&](const sim::Frame& frame) {
        if (frame.device == kBridge)
            speeds.insert(channel.baud());
    };
    EXPECT_EQ(selected(blue450nm), -1);
    EXPECT_EQ(board->switchWord(), 0u);

    for (int index = 0; index < 15; ++index)
        ASSERT_EQ(setOpticalSwitchCalibration(slot, 1, 1, blue450nm, index, 3, 1), SUCCESS);
    ASSERT_EQ(select(blue450nm, 5), SUCCESS);
    EXPECT_EQ(board->switchWord(), 0x2002'2000u);
    // Full scale is 12.5 mA for 65535, so 1 mA gives 5242 and 3 mA gives 15728, both rounded down.
    // Site 5 is 0101 in binary, which agrees with off, on, off, on along the four levels.
    EXPECT_THAT(codes(Board::blue), ElementsAre(5242, 15728, 5242, 15728));
    ASSERT_EQ(select(red638nm, 0), SUCCESS);
    // Blue's bits 0x20022000 stay and red's 0x40800001 are added: one word carries the routes of
    // both wavelengths.
    EXPECT_EQ(board->switchWord(), 0x6082'2001u);

    // A set with a single element means that no frame went to the bridge at another speed. The
    // channel itself must be back at its usual speed afterwards.
    EXPECT_THAT(speeds, ElementsAre(98'892));
    EXPECT_NEAR(channel.baud(), 244'000, 1000);
    // The callback refers to the local variables of this test and must not outlive them.
    channel.onFrame = nullptr;
}

TEST_F(Optical, DarkeningOneWavelengthTakesTheCurrentsOffBoth)
{
    calibrate();
    // A site outside 0 to 13 is not an error here: it darkens the path and is reported back as it
    // was given. For -1 the loop uses the call made for this purpose.
    for (const int site : {-1, 14, -7, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(site);
        ASSERT_EQ(select(blue450nm, 5), SUCCESS);
        ASSERT_EQ(select(red638nm, 0), SUCCESS);
        ASSERT_EQ(site == -1 ? disableEmissionPath(slot, 1, 1, blue450nm) : select(blue450nm, site),
                  SUCCESS);
        // Would light the path again, if what was selected counted as a route.
        ASSERT_EQ(setOpticalSwitchCalibration(slot, 1, 1, blue450nm, 0, 7, 1), SUCCESS);

        // Only red's route is left in the word. Red stays selected as site 0, yet its currents are
        // off as well.
        EXPECT_EQ(board->switchWord(), 0x4080'0001u);
        EXPECT_THAT(codes(Board::blue), Each(0));
        EXPECT_THAT(codes(Board::red), Each(0));
        EXPECT_EQ(selected(blue450nm), site);
        EXPECT_EQ(selected(red638nm), 0);
    }
}

TEST_F(Optical, CurrentsAreLimitedAndReachOnlyASelectedRouteAtOnce)
{
    ASSERT_EQ(select(blue450nm, 5), SUCCESS);
    // A reference, so frames sent later show up in it. Switch 8 is not on the way to site 5, and
    // setting it must send nothing.
    const auto& frames = port(1).channel().recordFrames();
    ASSERT_EQ(setOpticalSwitchCalibration(slot, 1, 1, blue450nm, 8, 3, 1), SUCCESS);
    EXPECT_THAT(frames, IsEmpty());

    log.setLevel(5);
    // The way to site 5 leads through switches 0, 1, 4 and 9. Switch 9 is the third of the fourth
    // level, which starts at 7, hence 4.3 in the log. Its currents are cut to the range 0 to 12.5
    // mA, even from infinity.
    ASSERT_EQ(setOpticalSwitchCalibration(slot, 1, 1, blue450nm, 9, INFINITY, -2), SUCCESS);
    EXPECT_THAT(onAndOff(blue450nm, 9), Pair(12.5, 0));
    // Only the last of the four switches has been given a current, and 12.5 mA is full scale.
    EXPECT_THAT(codes(Board::blue), ElementsAre(0, 0, 0, 0xFFFF));
    EXPECT_THAT(log.lines(5), Contains(EndsWith("blue[450nm], switch: 4.3 on: 12.5mA, off: 0mA")));
}

TEST_F(Optical, RefusesWhatIsOutOfRangeAndChangesNothing)
{
    calibrate();
    ASSERT_EQ(select(blue450nm, 5), SUCCESS);
    const auto refused = [&](KR_ErrorCode result, const std::string& message) {
        EXPECT_EQ(result, PARAMETER_INVALID) << message;
        EXPECT_THAT(log.lastError(), EndsWith(message));
    };
    double value = 0;

    refused(select(kUnknownWavelength, 0), "Invalid wavelength: unknown wavelength");
    refused(disableEmissionPath(slot, 1, 1, static_cast<wavelength_t>(-1)), "unknown wavelength");
    // Selecting site -1 or 14 is allowed and means dark, but there is no attenuation to report for
    // them.
    for (const int site : {-1, 14})
        refused(getEmissionSiteAttenuation(slot, 1, 1, blue450nm, site, &value),
                "Invalid optical emission site index: " + std::to_string(site));
    for (const int index : {-1, 15}) {
        const std::string message = "Invalid thermal switch index: " + std::to_string(index);
        refused(setOpticalSwitchCalibration(slot, 1, 1, blue450nm, index, 3, 1), message);
        refused(getOpticalSwitchCalibration(slot, 1, 1, blue450nm, index, &value, &value), message);
    }
    refused(setOpticalSwitchCalibration(slot, 1, 1, blue450nm, 0, NAN, 2), "not a number");
    refused(setOpticalSwitchCalibration(slot, 1, 1, blue450nm, 0, 2, NAN), "not a number");

    // These are the currents that calibrate() loaded, so none of the refused calls got as far as
    // storing anything.
    EXPECT_THAT(onAndOff(blue450nm, 0), Pair(7, 1));
    EXPECT_EQ(board->litSite(Board::blue), 5);
}

TEST_F(Optical, AFailedSelectionIsForgottenAndTheNextChangeMendsTheTree)
{
    calibrate();
    ASSERT_EQ(select(blue450nm, 5), SUCCESS);

    // With the acknowledgements lost, the board may have taken part of the new route, so its state
    // is unknown after the timeout.
    port(1).channel().dropAcknowledges(5);
    EXPECT_EQ(select(blue450nm, 12), TIMEOUT);
    EXPECT_EQ(selected(blue450nm), 5);

    // Changing red sends blue's route again too, which brings the tree back to the site that is
    // still reported as selected.
    ASSERT_EQ(select(red638nm, 2), SUCCESS);
    EXPECT_EQ(board->litSite(Board::blue), 5);
}

TEST_F(Optical, AFileStaysAppliedAsFarAsItCouldBeRead)
{
    const std::string factors = kHeader + kBlueFactors + kRedFactors;

    EXPECT_EQ(load(kHeader + "1,2,3"), CSV_READ_ERROR);
    EXPECT_THAT(log.lastError(), EndsWith("attenuation factors for optical path 450nm"));
    // A line of factors counts as a whole: the three numbers that could be read are not applied.
    EXPECT_EQ(attenuation(blue450nm, 0), 0);

    EXPECT_EQ(load(kHeader + kBlueFactors), CSV_READ_ERROR);
    EXPECT_THAT(log.lastError(), EndsWith("attenuation factors for optical path 638nm"));
    // The blue line was complete and stays in force, although the file failed at the missing red
    // line.
    EXPECT_EQ(attenuation(blue450nm, 13), 14);

    EXPECT_EQ(load(factors + "1,14,2,3\n2,0,1,1\n1,14,4,5\n"), CSV_READ_ERROR);
    EXPECT_EQ(log.lastError(), "setOpticalCalibration: Unknown wavelength path index 2");
    EXPECT_EQ(attenuation(red638nm, 13), 0.25);
    // The first row was applied, off 2 and on 3. The file ended at path 2 in the second row, so
    // the 4 and 5 of the third row never arrived.
    EXPECT_THAT(onAndOff(red638nm, 14), Pair(3, 2));

    // The second row lacks a number. That ends the file without an error, and switch 2 keeps its
    // zeros.
    EXPECT_EQ(load(factors + "0,1,4,5\n0,2,6\n"), SUCCESS);
    EXPECT_THAT(onAndOff(blue450nm, 1), Pair(5, 4));
    EXPECT_THAT(onAndOff(blue450nm, 2), Pair(0, 0));

    EXPECT_EQ(load(factors + "0,-1,4,5\n"), PARAMETER_INVALID);
    EXPECT_EQ(setOpticalCalibration(slot, 1, 1, "no such file"), FILE_OPEN_ERROR);
    EXPECT_EQ(setOpticalCalibration(slot, 1, 1, nullptr), PARAMETER_INVALID);
}

// After the last number of a line, a comma and a digit are a decimal comma, which makes the line
// unreadable: a switch row ends the file there, with a warning, and a line of factors fails it. A
// path or a switch too large for an int cannot be read either, and is not wrapped round to 0 or 2.
TEST_F(Optical, ALineIsReadOnlyWhenItsNumbersAreInRangeAndEndWhereTheyWereWritten)
{
    const std::string redFactors = ".5;.5;.5;.5;.5;.5;.5;.5;.5;.5;.5;.5;.5;0,25\n";
    const struct
    {
        std::string body;
        KR_ErrorCode result;
        const char* error; // how the error line ends
        bool warned;
        std::pair<double, double> switch2;
    } files[] = {
        {kRedFactors + "0;2;4;5\n", SUCCESS, "", false, {5, 4}},
        {kRedFactors + "0;2;4;5,5\n", SUCCESS, "", true, {0, 0}},
        {redFactors + "0;2;4;5\n", CSV_READ_ERROR, "optical path 638nm", false, {0, 0}},
        {kRedFactors + "4294967296;2;4;5\n", SUCCESS, "", true, {0, 0}},
        {kRedFactors + "0;4294967298;4;5\n", SUCCESS, "", true, {0, 0}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.body);
        log.clear();
        // Calibration outlives a load, so both switches are cleared to keep one file's values from
        // passing for the next one's.
        for (const int index : {2, 3})
            ASSERT_EQ(setOpticalSwitchCalibration(slot, 1, 1, blue450nm, index, 0, 0), SUCCESS);

        // The row for switch 3 comes last and shows whether reading went on past the body: it
        // arrives as on 2, off 1 only if nothing before it ended the file.
        EXPECT_EQ(load(kHeader + kBlueFactors + file.body + "0,3,1,2\n"), file.result);

        if (file.result != SUCCESS) {
            EXPECT_THAT(log.lastError(), EndsWith(file.error));
        }
        EXPECT_THAT(log.warnings(), calibrationWarnings(file.warned));
        EXPECT_EQ(onAndOff(blue450nm, 2), file.switch2);
        EXPECT_THAT(onAndOff(blue450nm, 3),
                    file.result == SUCCESS && !file.warned ? Pair(2, 1) : Pair(0, 0));
    }
}

TEST_F(Optical, IsNotDetectedWithoutItsBridge)
{
    board->removeBridge();
    bool detected = false;
    // Detection returns an error here, unlike an empty port, where the call succeeds and reports
    // false.
    EXPECT_EQ(detectHeadStage(slot, 1, &detected), TIMEOUT);
    EXPECT_THAT(log.lastError(), EndsWith("I2C-SPI Bridge not found on h50"));
}

TEST_F(Optical, OtherHeadstagesRefuseItsCalls)
{
    // The same board with another part number gets another driver. The name is burnt before the
    // first call, which is the one that detects the headstage.
    board->burnLayout1({"KR3_HS_30"});
    EXPECT_EQ(select(blue450nm, 0), NOTSUPPORTED);
    EXPECT_EQ(log.lastError(),
              "AssertOPTOHS: 'Karvelonite::setEmissionSite' only supported on OPTO Headstage.");
}

} // namespace
} // namespace Karvelonite::test
