#include "core/calibration.h"

#include "core/parameters.h"
#include "core/text.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

// The header is scanned by hand: std::regex recurses once a character and follows the
// application's locale, and neither is safe on a file that anybody can name.

namespace Karvelonite {
namespace {

constexpr Origin kReader{"openCalibrationHeader"};
constexpr std::size_t kLongestHeader = 4096;

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return kWhiteSpace.find(c) != std::string_view::npos;
}

bool separatesPairs(char c)
{
    return isSpace(c) || c == ',' || c == ';';
}

bool assigns(char c)
{
    return c == '=' || c == ':';
}

/// Takes the longest run of characters that satisfy `belongs` off the front of `text`.
template <typename Predicate>
std::string_view take(std::string_view& text, Predicate belongs)
{
    const std::string_view run{text.begin(), std::ranges::find_if_not(text, belongs)};
    text.remove_prefix(run.size());
    return run;
}

template <typename Number>
Number parseDigits(std::string_view digits, const char* what)
{
    Number number = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (result.ec == std::errc::result_out_of_range)
        kReader.fail(CSV_READ_ERROR, "Calibration file ", what, " is too large: ", digits);
    return number;
}

/// The limit is of the line: a CR that ends it, before an LF or the end of the file, is not
/// counted.
std::string readHeaderLine(std::istream& file)
{
    std::string line;
    for (char c = 0; file.get(c) && c != '\n'; line += c) {
        const bool endsLine = c == '\r' && (file.peek() == '\n' || file.eof());
        if (line.size() == kLongestHeader && !endsLine)
            kReader.fail(CSV_READ_ERROR, "First line is too long for a calibration header");
    }
    if (line.ends_with('\r'))
        line.pop_back();
    return line;
}

/// Digits, any one character, digits. That character may be a digit itself: "1234" is 12.4.
void parseVersion(std::string_view value, CalibrationHeader& header)
{
    if (value.size() < 3)
        return;
    std::string_view front = value.substr(0, value.size() - 2);
    const std::string_view major = take(front, isDigit);
    const std::string_view minor = value.substr(major.size() + 1);
    if (major.empty() || !std::ranges::all_of(minor, isDigit))
        return;
    header.versionMajor = parseDigits<int>(major, "version");
    header.versionMinor = parseDigits<int>(minor, "version");
}

void parsePairs(std::string_view line, CalibrationHeader& header)
{
    while (!line.empty()) {
        take(line, separatesPairs);
        const auto key = take(line, [](char c) { return !assigns(c) && !isSpace(c); });
        take(line, isSpace);
        if (line.empty() || !assigns(line.front()))
            continue;
        line.remove_prefix(1);
        take(line, isSpace);
        const auto value = take(line, [](char c) { return !separatesPairs(c); });

        if (key == "sn")
            printLine("sn = ", value);
        else if (key == "version")
            parseVersion(value, header);
        else
            kReader.warning("unknown calibration header key '", key, "'");
    }
}

/// What the messages of the two forms of openCalibrationHeader() differ in.
struct Wording
{
    const char* cannotOpen;
    const char* mismatch;
};

CalibrationHeader openAndCheck(std::ifstream& file, const char* fileName, const Wording& wording,
                               const std::function<std::uint64_t()>& expectedSerialNumber)
{
    // In binary mode both systems see the same bytes; a CR is white space to the row readers. A
    // folder opens as a file on some systems, and fails only once it is read.
    file.open(fileName, std::ios::binary);
    file.peek();
    if (!file)
        kReader.fail(FILE_OPEN_ERROR, wording.cannotOpen, fileName);

    const CalibrationHeader header = readCalibrationHeader(file);
    if (expectedSerialNumber && !krglobalsettings::instance().skipProbeSNCheck()) {
        kReader.trace("Calibration file probe serial number: ", header.serialNumber);
        if (const std::uint64_t expected = expectedSerialNumber(); expected != header.serialNumber)
            kReader.fail(WRONG_PROBESN, wording.mismatch, expected, " expected, but ",
                         header.serialNumber, " read from file");
    }
    kReader.trace("Calibration version ", header.versionMajor, ".", header.versionMinor);
    return header;
}

bool isLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// The longest word that SpelledNumber knows.
constexpr std::size_t kLongestSpelling = std::string_view{"infinity"}.size();

/// Takes the letters that stand next in `file`, in lower case; more than any known word is refused.
std::string readWord(std::istream& file)
{
    std::string word;
    for (int c = file.peek(); isLetter(c); c = file.peek()) {
        file.get();
        if (word.size() <= kLongestSpelling)
            word += static_cast<char>(c | 0x20);
    }
    return word;
}

bool isSign(int c)
{
    return c == '+' || c == '-';
}

bool isPoint(int c)
{
    return c == '.';
}

bool beginsExponent(int c)
{
    return c == 'e' || c == 'E';
}

/// The next character, or EOF; unlike peek(), this never fails a stream that has reached its end.
int nextOf(std::istream& file)
{
    return file.good() ? file.peek() : std::char_traits<char>::eof();
}

/// Whether `belongs` takes the character after the next one; the file stays where it stood.
template <typename Predicate>
bool secondIs(std::istream& file, Predicate belongs)
{
    file.get();
    const bool is = belongs(nextOf(file));
    file.unget();
    return is;
}

/// A point, or an exponent, after a whole number. Another letter after it, even an e, may be the
/// separator.
bool goesOnAsFraction(std::istream& file)
{
    const int next = nextOf(file);
    return isPoint(next) ||
           (beginsExponent(next) && secondIs(file, [](int c) { return isDigit(c) || isSign(c); }));
}

bool goesOnAsDecimal(std::istream& file)
{
    return nextOf(file) == ',' && secondIs(file, isDigit);
}

/// Moves the next character of `file` to `text` if `belongs` takes it.
template <typename Predicate>
bool takeNext(std::istream& file, std::string& text, Predicate belongs)
{
    if (!belongs(nextOf(file)))
        return false;
    text += static_cast<char>(file.get());
    return true;
}

/// A number as the file spells it, before it is converted.
struct WrittenNumber
{
    std::string text;
    bool whole = true;
};

/// Takes the characters that the standard extraction of a double takes: a sign, then digits with
/// at most one point among them, and after a digit an exponent letter, its sign and its digits.
WrittenNumber takeDouble(std::istream& file)
{
    WrittenNumber number;
    file >> std::ws;
    takeNext(file, number.text, isSign);
    bool digits = false;
    bool point = false;
    bool exponent = false;
    for (;;) {
        if (takeNext(file, number.text, isDigit))
            digits = true;
        else if (!point && !exponent && takeNext(file, number.text, isPoint))
            point = true;
        else if (digits && !exponent && takeNext(file, number.text, beginsExponent)) {
            exponent = true;
            takeNext(file, number.text, isSign);
        } else
            break;
    }
    number.whole = !point && !exponent;
    return number;
}

/// What a number beyond the range of a double reads as. A number too small for one reads as zero,
/// or nearly, as with the standard extraction.
enum class BeyondDouble
{
    unreadable,
    infinite,
};

/// Converts what takeDouble() took; false if it is no number.
bool convert(std::string_view text, double& number, BeyondDouble beyond)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool readAll = stop == text.data() + text.size();
    if (!readAll || error != std::errc::result_out_of_range)
        return readAll && error == std::errc{};

    // Only the standard extraction tells a number too large (failed, at the largest double) from
    // one too small.
    std::istringstream alone{std::string{text}};
    alone.imbue(std::locale::classic());
    alone >> number;
    if (!alone.fail())
        return true;
    number = std::copysign(std::numeric_limits<double>::infinity(), number);
    return beyond == BeyondDouble::infinite;
}

void readDouble(std::istream& file, double& number, bool endsRow, BeyondDouble beyond)
{
    const WrittenNumber written = takeDouble(file);
    if (!convert(written.text, number, beyond) ||
        (endsRow && written.whole && goesOnAsDecimal(file)))
        file.setstate(std::ios::failbit);
}

} // namespace

void readRowNumber(std::istream& file, int& number, bool endsRow)
{
    if (file >> number && (goesOnAsFraction(file) || (endsRow && goesOnAsDecimal(file))))
        file.setstate(std::ios::failbit);
}

void readRowNumber(std::istream& file, double& number, bool endsRow)
{
    readDouble(file, number, endsRow, BeyondDouble::unreadable);
}

void readRowNumber(std::istream& file, SpelledNumber& number, bool endsRow)
{
    file >> std::ws;
    const int first = file.peek();
    const bool hasSign = first == '+' || first == '-';
    if (hasSign)
        file.get();
    if (!isLetter(file.peek())) {
        if (hasSign)
            file.unget();
        readDouble(file, number.value, endsRow, BeyondDouble::infinite);
        return;
    }

    const std::string word = readWord(file);
    const double sign = first == '-' ? -1 : 1;
    if (word == "nan")
        number.value = std::numeric_limits<double>::quiet_NaN();
    else if (word == "inf" || word == "infinity")
        number.value = sign * std::numeric_limits<double>::infinity();
    else
        file.setstate(std::ios::failbit);
}

CalibrationHeader readCalibrationHeader(std::istream& file)
{
    file.imbue(std::locale::classic());
    const std::string line = readHeaderLine(file);

    CalibrationHeader header;
    parsePairs(line, header);

    // With bare CRs for line ends, the whole file would pass for a header without rows.
    if (std::string_view rest = line; line.find('\r') == std::string::npos)
        header.serialNumber = parseDigits<std::uint64_t>(take(rest, isDigit), "serial number");
    if (header.serialNumber == 0)
        kReader.fail(CSV_READ_ERROR, "Error reading probe serial number from file");
    return header;
}

CalibrationHeader openCalibrationHeader(std::ifstream& file, const char* fileName,
                                        const std::function<std::uint64_t()>& probeSerialNumber)
{
    return openAndCheck(file, fileName, {"Could not open file", "probe serial number mismatch: "},
                        probeSerialNumber);
}

CalibrationHeader openCalibrationHeader(std::ifstream& file, const char* fileName,
                                        std::uint64_t expectedSerialNumber)
{
    std::function<std::uint64_t()> expected;
    if (expectedSerialNumber != 0)
        expected = [=] { return expectedSerialNumber; };
    return openAndCheck(file, fileName, {"Could not open file ", "serial number mismatch: "},
                        expected);
}

} // namespace Karvelonite
