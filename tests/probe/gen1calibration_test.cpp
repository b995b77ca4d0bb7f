/*
 * Loads gain and ADC calibration files into an open probe of each kind and checks what arrives in
 * the simulated ASIC and in the port's two calibration tables. A test builds the file as text, a
 * serial number line followed by rows of numbers, loads it through the API and compares exact
 * values, error codes and log lines. ADC settings are compared after a commit, gain factors often
 * straight after the load. The probe is opened but not initialised, so until a test sets a gain or
 * connects an electrode, the gain codes are 0 and a probe with banks has no electrode behind its
 * channels.
 */
#include "tests/probe/gen1rig.h"

namespace Karvelonite::test {
namespace {

using enum sim::Gen1Probe::Type;
using Adc = sim::Gen1Asic::Adc;

/// The factor for gain code n is `base` + n / 64 in the AP band, and a quarter more in the other.
std::string gainRow(int index, double base)
{
    // std::to_string writes six decimals, which is exact for multiples of 1/64, so the tests can
    // compare doubles for equality as long as `base` is such a multiple too. gainRow(127, 0.5)
    // gives AP factors from 0.5 to 0.609375 and LFP factors from 0.75 to 0.859375. The row ends in
    // \r\n, unlike those of rowWith, so both line endings are read.
    std::string row = std::to_string(index);
    for (const double band : {0.0, 0.25})
        for (int code = 0; code < 8; ++code)
            row += ',' + std::to_string(base + band + code / 64.0);
    return row + "\r\n";
}

/// A row whose factors are all 1 but the one for gain `code` in the AP (0) or the LFP (1) band.
std::string rowWith(int index, int band, int code, const std::string& factor)
{
    // The sixteen fields are the eight AP codes followed by the eight LFP codes: band 1 with code
    // 7 is field 15, the last. The factor is put in as text, so that "nan" or "1e400" reaches the
    // parser as written.
    std::string row = std::to_string(index);
    for (int field = 0; field < 16; ++field)
        row += ',' + (field == 8 * band + code ? factor : std::string{"1"});
    return row + "\n";
}

class Gen1Calibration : public EveryGen1Kind
{
protected:
    using Factors = std::pair<double, double>;

    // Goes through call() because the gain file belongs to one probe, while loadAdcs passes only
    // slot and port. A serial other than the default is answered with WRONG_PROBESN.
    KR_ErrorCode loadGains(const std::string& rows, const std::string& serial = "18005116811")
    {
        // The temporary object lives until the end of the full expression, so it outlasts the call
        // that reads it.
        return call(setGainCalibration, TemporaryFile{serial + '\n' + rows}.name());
    }

    KR_ErrorCode loadAdcs(const std::string& rows, const std::string& serial = "18005116811")
    {
        return setADCCalibration(slot, kPort, TemporaryFile{serial + '\n' + rows}.name());
    }

    // AP first, LFP second, as the basestation holds them at this moment. The index is the channel
    // number of the table, which on nhp1 differs from the ASIC channel: the factors at 127 come
    // from the electrode of ASIC channel 121.
    Factors factorsOf(int channel) { return {ap().gain(channel), lfp().gain(channel)}; }
    const sim::CalibrationTable& ap() { return port(kPort).calibration(sim::Port::Table::ap); }
    const sim::CalibrationTable& lfp() { return port(kPort).calibration(sim::Port::Table::lfp); }

    ConsoleCapture console;
};

INSTANTIATE_TEST_SUITE_P(Of, Gen1Calibration, ValuesIn(kGen1Kinds), PrintToStringParamName());

TEST_P(Gen1Calibration, AdcFileReachesTheAsicAndTheBasestation)
{
    // After the ADC number come the six values of Adc in their order, then offset and threshold,
    // which go to the basestation. ADC 31 is given twice and the later row wins. The rows are out
    // of order, some have blanks after the commas, and the last has no line end.
    ASSERT_EQ(loadAdcs("31,1,1,1,1,1,1,1,1\n"
                       "0, 17, 30, 6, 1, 2, 13, 5, 512\n"
                       "2, 3, 4, 3, 3, 0, 8, 6, 513\n"
                       "31,31,2,5,2,1,9,-1,1023\n"
                       "3,0,0,0,0,0,0,-32,-512"),
              SUCCESS);
    commit();

    // An ADC without a row, such as 1, must keep its zeros.
    std::vector<Adc> expected(32);
    expected[0] = {17, 30, 6, 1, 2, 13};
    expected[2] = {3, 4, 3, 3, 0, 8};
    expected[31] = {31, 2, 5, 2, 1, 9};
    for (int adc = 0; adc < 32; ++adc)
        EXPECT_EQ(asic().adc(adc), expected[adc]) << adc;

    // The rows fit adc = 2 * (channel / 24) + channel % 2: channel 47 gives 2 * 1 + 1 = 3, and 361
    // gives 2 * 15 + 1 = 31. Negative values are held in two's complement, offsets in 6 bits and
    // thresholds in 10: -1 becomes 63, -32 becomes 32 and -512 becomes 512. Channel 23 belongs to
    // ADC 1, which has no row.
    const std::array<int, 3> channelOffsetThreshold[]{
        {0, 5, 512},   {22, 5, 512},  {23, 0, 0},      {24, 6, 513},
        {25, 32, 512}, {47, 32, 512}, {361, 63, 1023}, {383, 63, 1023}};
    for (const auto& [channel, offset, threshold] : channelOffsetThreshold) {
        // Offset and threshold belong to the ADC and not to a band, so both tables must show the
        // same.
        for (const auto* table : {&ap(), &lfp()}) {
            EXPECT_EQ(table->offset(channel), offset) << channel;
            EXPECT_EQ(table->threshold(channel), threshold) << channel;
        }
    }
}

TEST_P(Gen1Calibration, BasestationHoldsTheFactorsOfTheConnectedElectrodes)
{
    // A gain file is indexed by electrode. In bank A the electrode number equals the ASIC channel,
    // and each further bank adds 384.
    const int inBankA = kind.asicChannels[1];
    std::string rows = gainRow(inBankA, 0.5) + gainRow(kind.asicChannels[0], 0.75);
    // The rows for banks B and C have bases of their own, so that the factor found later tells
    // which bank it came from.
    if (kind.hasBanks) {
        rows += gainRow(inBankA + 384, 1.25) + gainRow(inBankA + 768, 1.5);
        ASSERT_EQ(call(selectElectrode, 127, 0, 0), SUCCESS);
    }
    // Codes 2 and 4 pick 0.5 + 2/64 = 0.53125 for AP and 0.5 + 0.25 + 4/64 = 0.8125 for LFP. No
    // commit follows: loading already uses the electrode and the gains that have been set.
    ASSERT_EQ(call(setGain, 127, 2, 4), SUCCESS);
    ASSERT_EQ(loadGains(rows), SUCCESS);

    EXPECT_EQ(factorsOf(127), is(uhd1) ? Factors(1, 1) : Factors(0.53125, 0.8125));
    // Channel 0 still has gain code 0 in both bands, hence 0.75 and 0.75 + 0.25. On a probe with
    // banks it has no electrode, and its factor stays 1.
    EXPECT_EQ(factorsOf(0), is(uhd1) || kind.hasBanks ? Factors(1, 1) : Factors(0.75, 1));

    if (kind.hasBanks) {
        // With two banks on one channel the factors of the lower one count: bank B gives 1.25 +
        // 2/64 and 1.25 + 0.25 + 4/64, whereas bank C would give 1.53125 and 1.8125. The change of
        // electrode reaches the table with the commit, without loading the file again.
        ASSERT_EQ(call(selectElectrodeMask, 127, 0, electrodebanks_t{BANK_B | BANK_C}), SUCCESS);
        commit();
        EXPECT_EQ(factorsOf(127), Factors(1.28125, 1.5625));
    }
}

TEST_P(Gen1Calibration, OpeningForgetsTheGainFileExceptOnUhd3)
{
    // The file holds factors other than 1, so that a probe which still has them after reopening
    // can be told from one which has not.
    ASSERT_EQ(loadGains(gainRow(kind.asicChannels[0], 0.5)), SUCCESS);
    ASSERT_EQ(setParameter(KR_PARAM_NEGATE_GAIN_CORRECTION, 1), SUCCESS);
    ASSERT_EQ(call(closeProbe), SUCCESS);
    ASSERT_EQ(call(openProbe), SUCCESS);
    // Opening puts plain ones in the table for uhd3 as well, and does not apply the sign parameter
    // yet. What is left of the file shows only once init sends the factors.
    EXPECT_EQ(factorsOf(0), Factors(1, 1));

    ASSERT_EQ(call(init), SUCCESS);
    // init sets AP gain code 4 and LFP code 0, so the kept row yields 0.5 + 4/64 = 0.5625 and
    // 0.75, both negated. Where the file is forgotten, the factor 1 is still sent with the sign
    // asked for.
    EXPECT_EQ(factorsOf(0), is(uhd3) ? Factors(-0.5625, -0.75) : Factors(-1, -1));
}

TEST_P(Gen1Calibration, GainRowBeyondTheShankIsRefused)
{
    // Electrode numbers start at 0, so the count of electrodes is the first index out of range.
    // The uhd2 and uhd3 texts can spell out 384 because that is their count.
    const std::string index = std::to_string(kind.electrodes);
    const std::string usual = ": Electrode" + index + " out of bound";
    const std::string line =
        is(kr1)                      ? "kr1_probe::readGainCalibration" + usual
        : is(nhp1) || is(nhp1Custom) ? "nhp1_probe_base::setGainCorrection" + usual
        : is(uhd1)                   ? "UHD1ShankConfig::SetGainCorrection" + usual
        : is(uhd2) ? "UHD2ShankConfig::set_gain_correction: Channel 384 out of bounds"
        : is(uhd3) ? "uhd3_probe::validate_channel: invalid channel: 384. index out of bound."
                   : "KR1ShankConfig::SetGainCorrection" + usual;
    const KR_ErrorCode code = is(uhd3) ? WRONG_CHANNEL : PARAMETER_INVALID;

    // The last electrode is accepted, and the indices just outside either end are refused.
    EXPECT_EQ(loadGains(gainRow(kind.electrodes - 1, 1)), SUCCESS);
    EXPECT_EQ(loadGains(gainRow(-1, 1)), code);
    // Row 0 is valid and precedes the refused one. Its factor 0.5 must not show in the table
    // afterwards, because a refused file sends nothing by itself.
    EXPECT_EQ(loadGains(gainRow(0, 0.5) + gainRow(kind.electrodes, 1)), code);
    EXPECT_EQ(log.lastError(), line);
    EXPECT_EQ(factorsOf(0), Factors(1, 1));
    EXPECT_EQ(loadGains(gainRow(0, 0.5), "3001"), WRONG_PROBESN);
}

// The register holds minus the factor as sent, in Q2.14: -2 (0x8000) up to just below +2 (0x7FFF).
// A factor must lie strictly between -2 and 2, whichever sign the parameter sends it with. A uhd1
// probe keeps its file without applying it, so it takes every factor and still sends 1.0.
TEST_P(Gen1Calibration, GainRowWithAFactorThatTheRegisterCannotHoldEndsTheFile)
{
    // `negated` is the value of the sign parameter during the load, and `shown` is how the error
    // line prints the parsed number: 1e400 overflows to inf and is reported as such.
    // 2.0000000000000004 is the next double above 2, so the limit is tested without any slack.
    const struct
    {
        const char* factor;
        int band;
        int code;
        bool negated;
        const char* shown;
    } rows[] = {
        {"3.0", 0, 0, false, "3"},
        {"5", 1, 7, false, "5"},
        {"1e9", 0, 3, false, "1e+09"},
        {"nan", 1, 0, false, "nan"},
        {"inf", 0, 7, false, "inf"},
        {"-inf", 1, 2, true, "-inf"},
        {"-2", 0, 1, false, "-2"},
        {"2.0000000000000004", 1, 5, false, "2.0000000000000004"},
        {"2", 0, 4, true, "2"},
        {"-2.0000000000000004", 1, 6, true, "-2.0000000000000004"},
        {"2", 1, 3, false, "2"},
        {"-2", 0, 2, true, "-2"},
        {"1e400", 0, 6, false, "inf"},
        {"-1e999", 1, 4, true, "-inf"},
        {"1.7976931348623157e308", 0, 5, false, "1.7976931348623157e+308"},
    };
    // The good row belongs to the electrode behind channel 127 and the bad one to that behind
    // channel 0, so each outcome can be read from a channel of its own.
    const int earlier = kind.asicChannels[1];
    const int refused = kind.asicChannels[0];
    const std::string index =
        (is(uhd2) || is(uhd3) ? "Channel " : "Electrode ") + std::to_string(refused);
    if (kind.hasBanks) {
        ASSERT_EQ(call(selectElectrode, 127, 0, 0), SUCCESS);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.factor);
        ASSERT_EQ(setParameter(KR_PARAM_NEGATE_GAIN_CORRECTION, row.negated), SUCCESS);
        const double sign = row.negated ? -1 : 1;
        // Taken after the parameter has changed but before the load. When the sign differs from
        // that of the previous row, these values still carry the old sign, so a refused file that
        // sent anything would be noticed.
        const std::array before{factorsOf(127), factorsOf(0)};

        const KR_ErrorCode result =
            loadGains(gainRow(earlier, 0.5) + rowWith(refused, row.band, row.code, row.factor) +
                      gainRow(refused + 1, 0.5));

        if (is(uhd1)) {
            EXPECT_EQ(result, SUCCESS);
            EXPECT_THAT(log.errors(), IsEmpty());
            // The load sends 1.0 again with the current sign, even though no factor of the file is
            // used.
            EXPECT_EQ(factorsOf(0), Factors(sign, sign));
        } else {
            EXPECT_EQ(result, PARAMETER_INVALID);
            // For kr1 and the second row this reads "kr1_probe::readGainCalibration: Electrode 0
            // LFP factor of gain code 7 out of bound: 5".
            EXPECT_EQ(log.lastError(),
                      std::string{kind.logName} + "::readGainCalibration: " + index +
                          (row.band == 0 ? " AP" : " LFP") + " factor of gain code " +
                          std::to_string(row.code) + " out of bound: " + row.shown);
            EXPECT_EQ((std::array{factorsOf(127), factorsOf(0)}), before);
        }

        // The rows before it are kept for the next commit, as with a refused index; it is not.
        commit();
        // Gain codes are 0 here, so the kept row gives 0.5 for AP and 0.5 + 0.25 for LFP, now with
        // the current sign.
        EXPECT_EQ(factorsOf(127),
                  is(uhd1) ? Factors(sign, sign) : Factors(sign * 0.5, sign * 0.75));
        EXPECT_EQ(factorsOf(0), Factors(sign, sign));
    }
}

TEST_P(Gen1Calibration, GainFactorsAtTheEndOfTheRegistersRangeAreHeld)
{
    // 1.99993896484375 is 32767 / 16384, the largest step below 2. The register holds its
    // negative, -32767, which is 0x8001. 1.9999999999999998 lies closer to 2 than to that step,
    // yet must give 0x8001 too and not round up to 0x8000. Negating the factor or setting the
    // parameter swaps 0x8001 for 0x7FFF, and doing both restores it.
    const struct
    {
        const char* factor;
        bool negated;
        std::uint32_t word;
        double gain;
    } rows[] = {
        {"1.99993896484375", false, 0x8001, 1.99993896484375},
        {"1.9999999999999998", false, 0x8001, 1.99993896484375},
        {"-1.99993896484375", false, 0x7FFF, -1.99993896484375},
        {"-1.9999999999999998", false, 0x7FFF, -1.99993896484375},
        {"1.99993896484375", true, 0x7FFF, -1.99993896484375},
        {"1.9999999999999998", true, 0x7FFF, -1.99993896484375},
        {"-1.99993896484375", true, 0x8001, 1.99993896484375},
        {"-1.9999999999999998", true, 0x8001, 1.99993896484375},
    };
    if (kind.hasBanks) {
        ASSERT_EQ(call(selectElectrode, 127, 0, 0), SUCCESS);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.factor);
        ASSERT_EQ(setParameter(KR_PARAM_NEGATE_GAIN_CORRECTION, row.negated), SUCCESS);

        // The row changes AP code 0 alone, the code in use, and leaves LFP at 1. The LFP half of
        // the expected pair therefore shows just the sign.
        ASSERT_EQ(loadGains(rowWith(kind.asicChannels[1], 0, 0, row.factor)), SUCCESS);

        // The load itself is still checked for uhd1, but its registers hold 1.0 and not the
        // factor.
        if (is(uhd1))
            continue;
        EXPECT_EQ(ap().gainWords[127], row.word);
        EXPECT_EQ(factorsOf(127), Factors(row.gain, row.negated ? -1 : 1));
    }
}

// A commit, and every later gain file, sends the kept factors again with the sign that the
// parameter asks for by then: a factor at either end of the range still fits.
TEST_P(Gen1Calibration, GainFactorsAtTheEndOfTheRangeStillFitOnceTheSignParameterFlips)
{
    constexpr double edge = 1.99993896484375;
    // All AP factors sit at the upper end and all LFP factors at the lower, so one load tests both
    // ends whatever gain code is in use.
    std::string row = std::to_string(kind.asicChannels[1]);
    for (const char* factor : {",1.99993896484375", ",-1.99993896484375"})
        for (int code = 0; code < 8; ++code)
            row += factor;
    if (kind.hasBanks) {
        ASSERT_EQ(call(selectElectrode, 127, 0, 0), SUCCESS);
    }
    for (const bool negatedAtLoad : {false, true}) {
        SCOPED_TRACE(negatedAtLoad);
        // The flip comes after the load: factors loaded with negation are sent plain afterwards,
        // hence 1 for `negatedAtLoad`.
        const double sign = negatedAtLoad ? 1 : -1; // the sign after the flip
        ASSERT_EQ(setParameter(KR_PARAM_NEGATE_GAIN_CORRECTION, negatedAtLoad), SUCCESS);
        ASSERT_EQ(loadGains(row + "\n"), SUCCESS);
        ASSERT_EQ(setParameter(KR_PARAM_NEGATE_GAIN_CORRECTION, !negatedAtLoad), SUCCESS);

        // Sends the factors kept from the file. With `negatedAtLoad` false, the AP table goes from
        // edge to -edge and the LFP table from -edge to edge.
        EXPECT_EQ(call(writeProbeConfiguration, false), SUCCESS);
        EXPECT_EQ(factorsOf(127),
                  is(uhd1) ? Factors(sign, sign) : Factors(sign * edge, -sign * edge));

        // This file names another electrode, so channel 127 must keep its factors from the earlier
        // file while they are sent again.
        EXPECT_EQ(loadGains(gainRow(kind.asicChannels[0], 0.5)), SUCCESS);
        EXPECT_EQ(factorsOf(127),
                  is(uhd1) ? Factors(sign, sign) : Factors(sign * edge, -sign * edge));
    }
}

// A number that runs on into a fraction, an exponent or a decimal comma makes its row malformed,
// whichever column it stands in, as a row of words is: the file ends there, with a warning, and
// the rows before it stay.
TEST_P(Gen1Calibration, AnAdcRowIsAppliedOnlyWhenEachOfItsNumbersEndsWhereItWasWritten)
{
    // The values of the row under test and of the row after it. They differ from each other and
    // from the zeros written first, so each result shows which row was applied.
    constexpr Adc kRead{1, 2, 3, 1, 2, 3};
    constexpr Adc kLastRow{1, 1, 1, 1, 1, 1};
    // The accepted rows show what may separate numbers: blanks, semicolons, a slash, letters, even
    // a line break. An e with no digit after it separates as well, so "4e 62" is 4 and 62. "62,9"
    // is refused because it adds a tenth number. The last row is complete and applied, but its
    // trailing comma still ends the file. An offset of -4 is held as 60.
    const struct
    {
        const char* row;
        Adc adc5;
        std::pair<int, int> offsetThreshold;
        bool endsTheFile;
    } rows[] = {
        {"5,1,2,3,1,2,3,4,62.9", {}, {0, 0}, true},
        {"5,1,2,3,1,2,3,4,5.", {}, {0, 0}, true},
        {"5,1,2,3,1,2,3,62.9,5", {}, {0, 0}, true},
        {"5,1,2,3,1,2,3,1e2,5", {}, {0, 0}, true},
        {"5,1,2,3,1,2,3,4,1E1", {}, {0, 0}, true},
        {"5,1,2,3,1,2,3,4,1e-1", {}, {0, 0}, true},
        {"5,1,2,3,1,2,3,4,62,9", {}, {0, 0}, true},
        {"5,1e0,2,3,1,2,3,4,62", {}, {0, 0}, true},
        // Too large for an int, and not wrapped round to 5 or 4.
        {"4294967301,1,2,3,1,2,3,4,62", {}, {0, 0}, true},
        {"5,1,2,3,1,2,3,4294967300,62", {}, {0, 0}, true},
        {"5 , 1 ;2,3,1,2,3,4,62 \r", kRead, {4, 62}, false},
        {"5,1,2,3,\n1,2,3,4,62", kRead, {4, 62}, false},
        {"5x+1/2;3,1,2,3,-4,+62", kRead, {60, 62}, false},
        {"5,1,2,3,1,2,3,4e 62", kRead, {4, 62}, false},
        {"5,1,2,3,1,2,3,4,62,", kRead, {4, 62}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        // The log is emptied for each file, so that the warnings checked at the end belong to this
        // row.
        log.clear();

        // Settings stay in the probe from one pass to the next, so each file first sets ADCs 5 and
        // 6 back to zero. A malformed row still gives SUCCESS. Whether the closing row for ADC 6
        // was applied tells if reading went on.
        ASSERT_EQ(loadAdcs(std::string{"5,0,0,0,0,0,0,0,0\n6,0,0,0,0,0,0,0,0\n"} + row.row +
                           "\n6,1,1,1,1,1,1,1,1\n"),
                  SUCCESS);
        commit();

        EXPECT_EQ(asic().adc(5), row.adc5);
        // The first channel of ADC 5.
        EXPECT_EQ(std::pair(ap().offset(49), ap().threshold(49)), row.offsetThreshold);
        EXPECT_EQ(asic().adc(6), row.endsTheFile ? Adc{} : kLastRow);
        EXPECT_THAT(log.warnings(), calibrationWarnings(row.endsTheFile));
    }
}

// The same for a gain row, whose index is a whole number and whose factors need not be.
TEST_P(Gen1Calibration, AGainRowIsAppliedOnlyWhenEachOfItsNumbersEndsWhereItWasWritten)
{
    // In a row, # stands for the electrode behind channel 127, % for that number plus 2^32, which
    // is too large for an int and wraps round to it, and ~ for fourteen factors of 1.
    const struct
    {
        const char* row;
        Factors of127; // with gain codes 0 (AP) and 7 (LFP)
        bool endsTheFile;
    } rows[] = {
        {"#,0.5~,0.75", {0.5, 0.75}, false},   {"#,0.5~,0,75", {1, 1}, true},
        {"#,0,5~,0.75", {1, 1}, true},         {"#e0,0.5~,0.75", {1, 1}, true},
        {"#.0,0.5~,0.75", {1, 1}, true},       {"# ,\t0.5~ ;0.75\r", {0.5, 0.75}, false},
        {"#,0.5~,\n0.75", {0.5, 0.75}, false}, {"#x+.5~/.75", {0.5, 0.75}, false},
        {"#,5e-1~,75E-2", {0.5, 0.75}, false}, {"#,0.5~,1", {0.5, 1}, false},
        {"#,0.5~,0.75,", {0.5, 0.75}, true},   {"#e0;0.5~;0.75", {1, 1}, true},
        {"%,0.5~,0.75", {1, 1}, true},
    };
    // For electrode 127, % becomes 4294967423. An index cut to 32 bits would be 127 again, and the
    // row would wrongly be applied.
    const auto expand = [&](std::string row) {
        if (const std::size_t wrapped = row.find('%'); wrapped != std::string::npos)
            row.replace(wrapped, 1, std::to_string((1LL << 32) + kind.asicChannels[1]));
        else
            row.replace(row.find('#'), 1, std::to_string(kind.asicChannels[1]));
        row.replace(row.find('~'), 1, ",1,1,1,1,1,1,1,1,1,1,1,1,1,1");
        return row;
    };
    const auto everyFactor = [](int index, const char* factor) {
        std::string row = std::to_string(index);
        for (int field = 0; field < 16; ++field)
            row += std::string{","} + factor;
        return row + "\n";
    };
    // Both channels need an electrode, since the rows for channel 0 are checked too. Without one
    // the factor would be 1 whatever the file says.
    if (kind.hasBanks) {
        ASSERT_EQ(call(selectElectrode, 0, 0, 0), SUCCESS);
        ASSERT_EQ(call(selectElectrode, 127, 0, 0), SUCCESS);
    }
    // AP code 0 and LFP code 7 select the first and the last factor of a row.
    ASSERT_EQ(call(setGain, 127, 0, 7), SUCCESS);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        log.clear();

        // Both electrodes are first set back to 1, because factors are kept between passes. The
        // last row gives channel 0 the factor 0.25 only if reading got past the row under test.
        ASSERT_EQ(loadGains(everyFactor(kind.asicChannels[0], "1") +
                            everyFactor(kind.asicChannels[1], "1") + expand(row.row) + "\n" +
                            everyFactor(kind.asicChannels[0], "0.25")),
                  SUCCESS);

        // A uhd1 probe reads its file as the others do, but sends 1.0.
        EXPECT_EQ(factorsOf(127), is(uhd1) ? Factors(1, 1) : row.of127);
        EXPECT_EQ(factorsOf(0), is(uhd1) || row.endsTheFile ? Factors(1, 1) : Factors(0.25, 0.25));
        EXPECT_THAT(log.warnings(), calibrationWarnings(row.endsTheFile));
    }
}

TEST_P(Gen1Calibration, BadAdcRowEndsTheFile)
{
    // Several rows break more than one limit, which fixes the order of the checks: CompP, CompN,
    // Cfix, Slope, Coarse, Fine, Offset, Threshold. Offsets may run from -32 to 63 and thresholds
    // from -512 to 1023, so signed and unsigned spellings of the same bits both pass.
    const std::tuple<const char*, KR_ErrorCode, const char*> rows[]{
        {"32,0,0,0,0,0,0,0,0", WRONG_ADC, "ADCnr 32 out of bound"},
        {"-1,0,0,0,0,0,0,0,0", WRONG_ADC, "ADCnr -1 out of bound"},
        {"5,32,32,0,0,0,0,0,0", PARAMETER_INVALID, "ADC5 CompP out of bound: 32"},
        {"5,1,-1,0,0,0,16,0,0", PARAMETER_INVALID, "ADC5 CompN out of bound: -1"},
        {"5,1,1,8,4,4,16,0,0", PARAMETER_INVALID, "ADC5 Cfix out of bound: 16"},
        {"5,1,1,8,4,4,15,0,0", PARAMETER_INVALID, "ADC5 Slope out of bound: 8"},
        {"5,1,1,7,4,4,15,0,0", PARAMETER_INVALID, "ADC5 Coarse out of bound: 4"},
        {"5,1,1,7,3,4,15,0,0", PARAMETER_INVALID, "ADC5 Fine out of bound: 4"},
        {"5,1,1,7,3,3,15,64,1024", PARAMETER_INVALID, "ADC5 Offset out of bound: 64"},
        {"5,1,1,7,3,3,15,-33,0", PARAMETER_INVALID, "ADC5 Offset out of bound: -33"},
        {"5,1,1,7,3,3,15,65535,0", PARAMETER_INVALID, "ADC5 Offset out of bound: 65535"},
        {"5,1,1,7,3,3,15,63,1024", PARAMETER_INVALID, "ADC5 Threshold out of bound: 1024"},
        {"5,1,1,7,3,3,15,-32,-513", PARAMETER_INVALID, "ADC5 Threshold out of bound: -513"},
    };
    // The row for ADC 4 stands before the bad one and must be kept. The one for ADC 6 is valid but
    // comes after it and must not be read.
    for (const auto& [row, code, text] : rows) {
        EXPECT_EQ(loadAdcs(std::string{"4,9,0,0,0,0,0,7,100\n"} + row + "\n6,9,0,0,0,0,0,0,0"),
                  code);
        EXPECT_EQ(log.lastError(), std::string{kind.logName} + "::setADCCalibration: " + text);
    }
    EXPECT_EQ(loadAdcs("6,9,0,0,0,0,0,0,0", "3001"), WRONG_PROBESN);

    // A single commit after all the refused files is enough: ADC 4 has its values, while neither
    // the bad rows for 5 nor the rows for 6 have left anything.
    commit();
    EXPECT_EQ(asic().adc(4), Adc{9});
    EXPECT_EQ(asic().adc(5), Adc{});
    EXPECT_EQ(asic().adc(6), Adc{});
    // The first channels of ADCs 4 and 5.
    EXPECT_EQ(std::pair(ap().offset(48), ap().threshold(48)), std::pair(7, 100));
    EXPECT_EQ(std::pair(ap().offset(49), ap().threshold(49)), std::pair(0, 0));
}

} // namespace
} // namespace Karvelonite::test
