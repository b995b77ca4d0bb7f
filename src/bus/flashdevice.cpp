#include "bus/flashdevice.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <vector>

namespace Karvelonite {
namespace {

constexpr Origin kWriteFile{"flashdevice", "WriteFile"};

namespace command {
constexpr std::uint8_t pageProgram = 0x02;
constexpr std::uint8_t read = 0x03;
constexpr std::uint8_t writeDisable = 0x04;
constexpr std::uint8_t readStatus = 0x05;
constexpr std::uint8_t writeEnable = 0x06;
constexpr std::uint8_t readIdentification = 0x9F;
constexpr std::uint8_t sectorErase = 0xD8;
constexpr std::uint8_t reset = 0xF0;
} // namespace command

constexpr std::uint32_t kWriteInProgress = bit(0);

/// A worn sector can take seconds; a page takes less than a millisecond.
constexpr Patience kErasePatience{15s, 10ms};
constexpr Patience kProgramPatience{1s};

constexpr unsigned kLargestPageExponent = 14;

std::array<std::uint8_t, 4> withAddress(std::uint8_t command, std::uint32_t address)
{
    return {command, static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

/// The start of a JEDEC CFI query table (JESD68).
struct CfiTable
{
    static constexpr std::size_t kSignature = 0x10;
    static constexpr std::size_t kPageExponent = 0x2A;
    static constexpr std::size_t kRegionCount = 0x2C;
    static constexpr std::size_t kRegions = 0x2D;
    static constexpr int kMostRegions = 2;

    struct Region
    {
        std::uint16_t lastSector;
        std::uint16_t sizeIn256Bytes;

        std::uint32_t sectors() const { return lastSector + 1u; }
        std::uint32_t sectorSize() const { return sizeIn256Bytes * 256u; }
    };

    std::array<std::uint8_t, 64> bytes{};

    unsigned pageExponent() const { return bytes[kPageExponent]; }

    /// None if this is no such table.
    std::vector<Region> regions() const
    {
        std::vector<Region> found;
        if (std::memcmp(&bytes[kSignature], "QRY", 3) == 0)
            for (int i = 0; i < std::min<int>(bytes[kRegionCount], kMostRegions); ++i)
                found.push_back(load<Region>(&bytes[kRegions + i * sizeof(Region)]));
        return found;
    }
};

std::string powerOfTwo(unsigned exponent)
{
    return exponent < 64 ? std::to_string(std::uint64_t{1} << exponent)
                         : "2^" + std::to_string(exponent);
}

/// Read once, so that what is checked, programmed and verified is the same even if the file
/// changes.
std::vector<std::uint8_t> readImage(const char* fileName, std::size_t capacity)
{
    constexpr std::size_t kChunk = 64 * 1024;

    std::ifstream file{fileName, std::ios::binary};
    std::vector<std::uint8_t> image;
    while (file && image.size() <= capacity) {
        const std::size_t size = image.size();
        image.resize(size + kChunk);
        file.read(reinterpret_cast<char*>(&image[size]), kChunk);
        image.resize(size + static_cast<std::size_t>(file.gcount()));
    }

    if (!file.is_open() || file.bad())
        kWriteFile.fail(FILE_OPEN_ERROR, "could not open file ", fileName);
    if (image.empty())
        kWriteFile.fail(PARAMETER_INVALID, "firmware image ", fileName, " is empty");
    if (image.size() > capacity)
        kWriteFile.fail(PARAMETER_INVALID, "firmware image ", fileName, " is larger than the ",
                        capacity, " bytes that the flash has for it");
    return image;
}

} // namespace

void flashdevice::reset()
{
    send(command::reset);
}

void flashdevice::eraseSector(std::uint32_t address)
{
    send(command::writeEnable);
    spi::transfer(*m_spi, withAddress(command::sectorErase, address));
    finishWriting(kErasePatience, "the flash to erase a sector", here());
}

void flashdevice::write(std::uint32_t address, ConstBytes data)
{
    send(command::writeEnable);
    spi::whileSelected(*m_spi, [&] {
        m_spi->write(withAddress(command::pageProgram, address));
        m_spi->write(data);
    });
    finishWriting(kProgramPatience, "the flash to program a page", here());
}

void flashdevice::read(std::uint32_t address, Bytes data)
{
    spi::whileSelected(*m_spi, [&] {
        m_spi->write(withAddress(command::read, address));
        m_spi->read(data);
    });
}

void flashdevice::send(std::uint8_t command)
{
    spi::transfer(*m_spi, bytesOf(command));
}

void flashdevice::finishWriting(Patience patience, std::string_view awaited, const Origin& origin)
{
    const auto isIdle = [&] {
        std::uint8_t status = 0;
        spi::transfer(*m_spi, bytesOf(command::readStatus), bytesOf(status));
        return (status & kWriteInProgress) == 0;
    };
    pollUntil(patience, awaited, isIdle, origin);
    send(command::writeDisable);
}

void flashdevice::WriteFile(const char* fileName, FlashArea area, kr_progresscallback_t progress)
{
    const Geometry geometry = readGeometry();
    const std::vector<std::uint8_t> image = readImage(fileName, area.size);
    program(image, area.address, geometry, progress);
    if (!VerifyFile(image, area.address))
        fail(PROGRAMMING_FAILED,
             "Readback of firmware image incorrect! Please verify programming!");
    here().info("Readback of firmware image correct.");
}

flashdevice::Geometry flashdevice::readGeometry()
{
    reset();
    CfiTable table;
    spi::transfer(*m_spi, bytesOf(command::readIdentification), table.bytes);

    const std::vector<CfiTable::Region> regions = table.regions();
    if (regions.empty() || std::ranges::count(regions, 0u, &CfiTable::Region::sectorSize) > 0)
        kWriteFile.fail(PROGRAMMINGABORTED, "No or invalid flash CFI table.");

    const std::string pageSize = powerOfTwo(table.pageExponent());
    kWriteFile.trace("flash device geometry: page size:", pageSize,
                     ", region count: ", regions.size(), ".");
    for (std::size_t i = 0; i < regions.size(); ++i)
        kWriteFile.trace("flash region ", i, ": ", regions[i].sectors(), " x ",
                         regions[i].sectorSize(), " Bytes.");
    if (table.pageExponent() > kLargestPageExponent)
        kWriteFile.fail(PROGRAMMINGABORTED, "flash page size (", pageSize, ") out of bound ");

    // A first region of small sectors lies at the bottom of the flash, below any image.
    return {bit(table.pageExponent()), regions.back().sectorSize()};
}

void flashdevice::program(ConstBytes image, std::uint32_t start, Geometry geometry,
                          kr_progresscallback_t progress)
{
    std::optional<std::uint32_t> erasedSector;
    for (std::uint32_t written = 0; written < image.size();) {
        const std::uint32_t address = start + written;
        if (const std::uint32_t sector = address / geometry.sectorSize; sector != erasedSector) {
            kWriteFile.trace("erase flash sector ", sector);
            eraseSector(address);
            erasedSector = sector;
        }

        const std::uint32_t length =
            std::min(geometry.pageSize, static_cast<std::uint32_t>(image.size()) - written);
        write(address, image.subspan(written, length));
        written += length;
        if (progress && progress(written) == 0)
            kWriteFile.fail(PROGRAMMINGABORTED, "Programming of firwmare was aborted by callback");
    }
}

bool flashdevice::VerifyFile(ConstBytes image, std::uint32_t address)
{
    std::vector<std::uint8_t> content(image.size());
    read(address, content);
    const bool equal = std::ranges::equal(content, image);
    if (!equal)
        here().error("Verification failed!");
    return equal;
}

} // namespace Karvelonite
