#pragma once

#include "KarvelonAPI.h"
#include "bus/spi.h"

#include <memory>

namespace Karvelonite {

/// The part of a flash that is set aside for an image.
struct FlashArea
{
    std::uint32_t address;
    std::size_t size;
};

/// An SPI NOR flash with 24-bit addresses.
class flashdevice
{
public:
    explicit flashdevice(std::shared_ptr<spidevice> spi) : m_spi(std::move(spi)) {}

    void reset();
    void eraseSector(std::uint32_t address);
    /// Programs erased bytes, all within one page.
    void write(std::uint32_t address, ConstBytes data);
    void read(std::uint32_t address, Bytes data);

    /// Erases the sectors that the file needs, programs it, and reads it back. A file that is
    /// empty or does not fit `area` is refused with the flash untouched. `progress` may be null.
    void WriteFile(const char* fileName, FlashArea area, kr_progresscallback_t progress);

private:
    struct Geometry
    {
        std::uint32_t pageSize;
        std::uint32_t sectorSize;
    };

    Geometry readGeometry();
    void program(ConstBytes image, std::uint32_t start, Geometry geometry,
                 kr_progresscallback_t progress);
    bool VerifyFile(ConstBytes image, std::uint32_t address);

    void send(std::uint8_t command);
    void finishWriting(Patience patience, std::string_view awaited, const Origin& origin);

    std::shared_ptr<spidevice> m_spi;
};

} // namespace Karvelonite
