#pragma once

#include "core/log.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <istream>
#include <ranges>

namespace Karvelonite {

/// The first line of every calibration file.
struct CalibrationHeader
{
    std::uint64_t serialNumber = 0;
    int versionMajor = 1;
    int versionMinor = 0;
};

/// Reads the header line, and leaves `file` at the second line, reading numbers in the C locale.
CalibrationHeader readCalibrationHeader(std::istream& file);

/// Opens a probe's calibration file and checks that its header names that probe. The serial number
/// costs a bus transfer, so it is asked for only when it is needed.
CalibrationHeader openCalibrationHeader(std::ifstream& file, const char* fileName,
                                        const std::function<std::uint64_t()>& probeSerialNumber);

/// The same for a file that belongs to no probe; 0 accepts every serial number.
CalibrationHeader openCalibrationHeader(std::ifstream& file, const char* fileName,
                                        std::uint64_t expectedSerialNumber);

/// A number of a calibration file that may also be spelled nan, inf or infinity, in any case and
/// with a sign, as numerical tools write what is not finite. A reader that checks its values takes
/// such a field, so that it can refuse the value by name instead of ending the file as unreadable;
/// for the same reason a number too large for a double is read as infinite.
struct SpelledNumber
{
    double value = 0;
};

/// Whether `c` may begin a number, and so can never stand between two.
constexpr bool beginsNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

/// Reads the number that stands next in `file`, after white space, and fails the stream unless it
/// ends where its writer ended it. A whole number must not go on into a fraction or an exponent:
/// "62.9" or "1e2" would otherwise be read as 62 or 1 and the rest taken for what follows. After
/// the last number of a row (`endsRow`), a comma and a digit are a decimal comma, as a spreadsheet
/// in many locales writes "0,98", unless the number already has a point or an exponent.
void readRowNumber(std::istream& file, int& number, bool endsRow);
void readRowNumber(std::istream& file, double& number, bool endsRow);
void readRowNumber(std::istream& file, SpelledNumber& number, bool endsRow);

/// Reads numbers that stand one separator character apart, with white space allowed around it. A
/// field is a number or a range of them. Between numbers that only white space parts, the next
/// number's first character would pass for the separator and cut that number short ("13 2.5" would
/// read as 13 and .5), so a character that may begin a number fails the row instead.
template <typename... Fields>
bool readCalibrationFields(std::istream& file, Fields&... fields)
{
    const auto countOf = []<typename Field>(const Field& field) -> std::size_t {
        if constexpr (std::ranges::range<Field>)
            return std::ranges::size(field);
        else
            return 1;
    };
    const std::size_t count = (countOf(fields) + ...);
    std::size_t read = 0;
    const auto readNumber = [&](auto& number) {
        if (char separator = 0; read > 0 && file >> separator && beginsNumber(separator))
            file.setstate(std::ios::failbit);
        readRowNumber(file, number, ++read == count);
    };
    const auto readField = [&]<typename Field>(Field& field) {
        if constexpr (std::ranges::range<Field>)
            for (auto& number : field)
                readNumber(number);
        else
            readNumber(field);
    };
    (readField(fields), ...);
    return !file.fail();
}

/// Reads the next row; false at the end of the file. A malformed row ends the reading too, since
/// stored files may rely on that, but with a warning.
template <typename... Fields>
bool readCalibrationRow(std::istream& file, const Origin& reader, Fields&... fields)
{
    if ((file >> std::ws).eof())
        return false;
    if (readCalibrationFields(file, fields...))
        return true;
    reader.warning("Malformed row in calibration file; the rest of the file was not read");
    return false;
}

} // namespace Karvelonite
