/*
 * Models a flash chip byte by byte on its SPI wires. While the chip is selected, exchange collects
 * the incoming bytes in m_command and answers each from those that came before it. The release of
 * the chip runs the collected command through execute, which is where erasing, programming and
 * write enable take effect. Storage changes at once; the time an erase or a program takes shows
 * only in the busy state.
 */
#include "sim/chips/norflash.h"

#include "sim/core/violation.h"

#include <algorithm>
#include <bit>

namespace sim {
namespace {

constexpr std::uint32_t kBytes = 16 << 20;
constexpr std::uint8_t kErased = 0xFF;

constexpr std::uint8_t kProgram = 0x02;
constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kWriteDisable = 0x04;
constexpr std::uint8_t kReadStatus = 0x05;
constexpr std::uint8_t kWriteEnable = 0x06;
constexpr std::uint8_t kReadIdentification = 0x9F;
constexpr std::uint8_t kEraseSector = 0xD8;
constexpr std::uint8_t kReset = 0xF0;

/// A command byte and an address.
constexpr std::size_t kHeader = 4;

constexpr Time kEraseTime = 130ms;
constexpr Time kProgramTime = 250us;

} // namespace

NorFlash::NorFlash(std::uint32_t sectorBytes, std::uint32_t pageBytes)
    : m_sectorBytes(sectorBytes), m_pageBytes(pageBytes)
{
    // Stores the low byte first. With sectors of 64 KiB the two entries at 0x2D and 0x2F hold 256
    // - 1 = 255 and 65536 / 256 = 256, the latter as the bytes 0x00, 0x01.
    const auto put16 = [this](std::size_t offset, std::uint32_t value) {
        cfi[offset] = static_cast<std::uint8_t>(value);
        cfi[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    std::ranges::copy(std::string_view{"QRY"}, &cfi[0x10]);
    put16(0x2A, std::countr_zero(pageBytes));
    cfi[0x2C] = 1;
    put16(0x2D, kBytes / sectorBytes - 1);
    put16(0x2F, sectorBytes / 256);
}

void NorFlash::select(bool selected)
{
    // Only the change from selected to released runs a command, and clearing it makes the next
    // byte a command byte again.
    if (m_selected && !selected && !m_command.empty()) {
        execute();
        m_command.clear();
    }
    m_selected = selected;
}

std::uint8_t NorFlash::exchange(std::uint8_t received)
{
    if (!m_selected) {
        violation("SPI clock while the flash is not selected");
        return kErased;
    }
    // Only the first byte is checked, since it alone names the command.
    if (m_command.empty() && isBusy() && received != kReadStatus && received != kReset)
        violation("flash command ", hex(received), " while it is busy");

    // Both directions shift at the same time, so the answer must be found before the received byte
    // is stored.
    const std::uint8_t sent = answer();
    m_command.push_back(received);
    return sent;
}

std::uint8_t NorFlash::answer() const
{
    // The number of bytes already received. Identification starts at position 1 with cfi[0]; read
    // data starts at position 4, after the address, and wraps to 0 at the end of the chip.
    const std::size_t position = m_command.size();
    if (position == 0)
        return kErased;
    if (m_command[0] == kReadStatus)
        return static_cast<std::uint8_t>(isBusy() | m_writeEnabled << 1);
    if (m_command[0] == kReadIdentification && position <= cfi.size())
        return cfi[position - 1];
    if (m_command[0] == kRead && position >= kHeader)
        return at(static_cast<std::uint32_t>((commandAddress() + position - kHeader) % kBytes));
    return kErased;
}

void NorFlash::execute()
{
    const std::uint8_t command = m_command[0];
    const std::size_t length = m_command.size();
    // These have already done their work in answer().
    if (command == kRead || command == kReadStatus || command == kReadIdentification)
        return;

    if (command == kProgram) {
        // A program without data is dropped before beginWriting, so write enable stays set.
        if (length > kHeader && beginWriting(kProgramTime))
            program();
    } else if (command == kEraseSector && length <= kHeader) {
        if (length == kHeader && beginWriting(kEraseTime))
            erase();
    } else if ((command == kWriteEnable || command == kWriteDisable) && length == 1) {
        m_writeEnabled = command == kWriteEnable;
    } else if (command == kReset && length == 1) {
        m_writeEnabled = false;
        m_readyAt.reset();
    } else {
        violation("no flash command ", hex(command), " of ", length, " bytes");
    }
}

// Uses up the write enable, so each erase or program needs a new one. A program that then turns
// out to leave its page has still used it and made the chip busy.
bool NorFlash::beginWriting(Time duration)
{
    if (!m_writeEnabled) {
        violation("flash command ", hex(m_command[0]), " without write enable");
        return false;
    }
    m_writeEnabled = false;
    m_readyAt = now() + duration;
    return true;
}

void NorFlash::erase()
{
    // Any address within the sector will do: with 64 KiB sectors, 0x12345 erases sector 1 and
    // records 0x10000.
    const std::uint32_t sector = commandAddress() / m_sectorBytes;
    m_sectors.erase(sector);
    erased.push_back(sector * m_sectorBytes);
}

void NorFlash::program()
{
    const ConstBytes data = ConstBytes{m_command}.subspan(kHeader);
    std::uint32_t address = commandAddress();
    // With pages of 256 bytes, 16 bytes at 0x1F0 just fit (240 + 16) and 17 do not.
    if (address % m_pageBytes + data.size() > m_pageBytes) {
        violation("flash program of ", data.size(), " bytes at ", hex(address), " leaves its page");
        return;
    }
    // The AND can only clear bits: 0x3C programmed over 0xF0 leaves 0x30.
    for (const std::uint8_t byte : data)
        cell(address++) &= byte;
    programmed += data.size();
}

bool NorFlash::isBusy() const
{
    // Until a first erase or program sets m_readyAt, staysBusy has no effect; a reset command
    // empties it again.
    return m_readyAt && (staysBusy || now() < *m_readyAt);
}

// Needs a command of at least kHeader bytes, which the callers check. The highest byte comes
// first, and 24 bits cannot exceed the 16 MiB of the chip.
std::uint32_t NorFlash::commandAddress() const
{
    return static_cast<std::uint32_t>(m_command[1] << 16 | m_command[2] << 8 | m_command[3]);
}

std::uint8_t NorFlash::at(std::uint32_t address) const
{
    const auto sector = m_sectors.find(address / m_sectorBytes);
    int byte = sector == m_sectors.end() ? kErased : sector->second[address % m_sectorBytes];
    // The fault is laid over the value on its way out and leaves the storage alone: bit 3 stuck at
    // 0 turns 0xFF into 0xF7.
    if (stuckBit && stuckBit->address == address)
        byte = (byte & ~(1 << stuckBit->bit)) | stuckBit->level << stuckBit->bit;
    return static_cast<std::uint8_t>(byte);
}

std::uint8_t& NorFlash::cell(std::uint32_t address)
{
    // Creates a missing sector filled with 0xFF and leaves an existing one as it is.
    const auto sector = m_sectors.try_emplace(address / m_sectorBytes, m_sectorBytes, kErased);
    return sector.first->second[address % m_sectorBytes];
}

std::vector<std::uint8_t> NorFlash::content(std::uint32_t address, std::size_t length) const
{
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t& byte : bytes)
        byte = at(address++);
    return bytes;
}

// Overwrites instead of clearing bits, and needs no write enable, takes no time and does not count
// in programmed.
void NorFlash::preload(std::uint32_t address, ConstBytes data)
{
    for (const std::uint8_t byte : data)
        cell(address++) = byte;
}

} // namespace sim
