#include "core/calibration.h"
#include "core/parameters.h"
#include "tests/support/fixture.h"

#include <array>
#include <filesystem>
#include <fstream>

namespace Karvelonite::test {
namespace {

class CalibrationFile : public SimTest
{
protected:
    template <typename Expected = std::uint64_t>
    KR_ErrorCode open(std::string_view content, Expected expectedSerialNumber = 0)
    {
        file = {};
        onDisk.emplace(content);
        return resultOf(
            [&] { header = openCalibrationHeader(file, onDisk->name(), expectedSerialNumber); });
    }

    std::optional<TemporaryFile> onDisk;
    std::ifstream file;
    CalibrationHeader header;
};

TEST_F(CalibrationFile, HeaderGivesSerialNumberAndVersion)
{
    const struct
    {
        const char* line;
        std::uint64_t serialNumber;
        int major, minor;
    } cases[] = {
        {"123", 123, 1, 0},
        {"123, version=2.1\n", 123, 2, 1},
        {"123 version : 12x34;\r\n", 123, 12, 34},
        {"123 version=3\n", 123, 1, 0},
        {"123 version=2.1b\n", 123, 1, 0},
        {"123 version=1234\n", 123, 12, 4},
        {"18446744073709551615\r\n", 18446744073709551615u, 1, 0},
        {"23107804321x version=2.1.3\n", 23107804321u, 1, 0},
    };
    for (const auto& [line, serialNumber, major, minor] : cases) {
        ASSERT_EQ(open(line), SUCCESS) << line;
        EXPECT_THAT(header, FieldsAre(serialNumber, major, minor)) << line;
    }
    EXPECT_THAT(log.warnings(), IsEmpty());
}

TEST_F(CalibrationFile, OtherKeysArePrintedOrWarnedOf)
{
    const ConsoleCapture console;
    ASSERT_EQ(open("123 sn=X foo=1\n"), SUCCESS);
    EXPECT_EQ(console.text(), "sn = X\n");
    EXPECT_THAT(log.warnings(),
                ElementsAre("openCalibrationHeader: unknown calibration header key 'foo'"));
}

TEST_F(CalibrationFile, WhatIsNoHeaderIsRefused)
{
    for (const std::string& content : std::vector<std::string>{
             "", "serial 123", "000\n", "18446744073709551616\n", "1 version=4294967296.0\n",
             "123\r0,1.0\r", "123" + std::string(100'000, ',')})
        EXPECT_EQ(open(content), CSV_READ_ERROR) << content.substr(0, 30);
}

// A folder opens as a file on some systems, and only its reading fails.
TEST_F(CalibrationFile, WhatIsNoFileCannotBeOpened)
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    for (const std::string& name : {std::string{"no/such.csv"}, folder}) {
        std::ifstream unread;
        EXPECT_EQ(resultOf([&] { openCalibrationHeader(unread, name.c_str(), 0); }),
                  FILE_OPEN_ERROR);
        EXPECT_EQ(log.lastError(), "openCalibrationHeader: Could not open file " + name);
    }

    std::ifstream unread;
    EXPECT_EQ(resultOf([&] { openCalibrationHeader(unread, folder.c_str(), [] { return 7u; }); }),
              FILE_OPEN_ERROR);
    EXPECT_EQ(log.lastError(), "openCalibrationHeader: Could not open file" + folder);
}

TEST_F(CalibrationFile, AHeaderLineHoldsUpTo4096CharactersBeforeEitherLineEnd)
{
    const std::string longest = "123" + std::string(4093, ',');
    const struct
    {
        std::string content;
        KR_ErrorCode result;
    } files[] = {
        {longest + "\n5,2,3", SUCCESS},
        {longest + "\r\n5,2,3", SUCCESS},
        {longest + "\r", SUCCESS},
        {longest + ",\n5,2,3", CSV_READ_ERROR},
        {longest + ",\r\n5,2,3", CSV_READ_ERROR},
        {longest + "\r5,2,3", CSV_READ_ERROR},
    };
    for (const auto& [content, result] : files) {
        SCOPED_TRACE(content.substr(4090));
        ASSERT_EQ(open(content), result);
        if (result != SUCCESS) {
            EXPECT_THAT(log.lastError(),
                        EndsWith("First line is too long for a calibration header"));
            continue;
        }
        EXPECT_EQ(header.serialNumber, 123U);
        int index = 0;
        std::array<double, 2> values{};
        if (content.ends_with("5,2,3")) {
            ASSERT_TRUE(readCalibrationRow(file, here(), index, values));
            EXPECT_EQ(std::pair(index, values), std::pair(5, std::array<double, 2>{2, 3}));
        }
        EXPECT_FALSE(readCalibrationRow(file, here(), index, values));
    }
    EXPECT_THAT(log.warnings(), IsEmpty());
}

TEST_F(CalibrationFile, AnotherProbesFileIsRefusedUnlessTheCheckIsOff)
{
    const auto probeSerialNumber = [] { return std::uint64_t{7}; };
    EXPECT_EQ(open("7\n", probeSerialNumber), SUCCESS);
    EXPECT_EQ(open("8\n", probeSerialNumber), WRONG_PROBESN);
    EXPECT_THAT(log.lastError(),
                EndsWith(": probe serial number mismatch: 7 expected, but 8 read from file"));
    EXPECT_EQ(open("8\n", std::uint64_t{7}), WRONG_PROBESN);

    krglobalsettings::instance().set(KR_PARAM_SKIP_PROBE_SN_CHECK, 1);
    EXPECT_EQ(open("8\n", probeSerialNumber), SUCCESS);
}

TEST_F(CalibrationFile, RowsReadAlikeWithEitherLineEndInAnyLocale)
{
    struct DecimalComma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale before = std::locale::global({std::locale::classic(), new DecimalComma});
    const KR_ErrorCode result = open("5\r\n1,0.5,2\r\n2; 1.5 ;-3\n\n");
    std::locale::global(before);
    ASSERT_EQ(result, SUCCESS);

    int index = 0;
    std::array<double, 2> values{};
    ASSERT_TRUE(readCalibrationRow(file, here(), index, values));
    EXPECT_THAT(values, ElementsAre(0.5, 2));
    ASSERT_TRUE(readCalibrationRow(file, here(), index, values));
    EXPECT_THAT(values, ElementsAre(1.5, -3));
    EXPECT_FALSE(readCalibrationRow(file, here(), index, values));
    EXPECT_THAT(log.warnings(), IsEmpty());

    ASSERT_EQ(open("5\n1,oops,2\n"), SUCCESS);
    EXPECT_FALSE(readCalibrationRow(file, here(), index, values));
    EXPECT_THAT(log.warnings(), ElementsAre(HasSubstr("the rest of the file was not read")));
}

TEST_F(CalibrationFile, NoCharacterThatMayBeginANumberSeparatesTwo)
{
    const struct
    {
        const char* row;
        bool readable;
        std::array<double, 2> values;
    } rows[] = {
        {"1,2,3", true, {2, 3}}, {"1 , 2 ;\t-3", true, {2, -3}}, {"1x+2/.5", true, {2, 0.5}},
        {"1 2.5,3", false, {}},  {"1,2 -3", false, {}},          {"1,2 +3", false, {}},
        {"1,2 .5", false, {}},   {"1.5,2,3", false, {}},         {"1 0.5,3", false, {}},
        {"1 9.5,3", false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        ASSERT_EQ(open("5\n" + std::string{row.row} + "\n"), SUCCESS);
        int index = 0;
        std::array<double, 2> values{};

        EXPECT_EQ(readCalibrationRow(file, here(), index, values), row.readable);

        if (row.readable) {
            EXPECT_EQ(std::pair(index, values), std::pair(1, row.values));
        }
    }
}

} // namespace
} // namespace Karvelonite::test
