#pragma once

#include "sim/core/registers.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace sim {

/// An SPI NOR flash of 16 MiB. Programming only clears bits, and only an erase sets them again.
/// A command takes effect when the chip is released; one that was cut short is ignored.
class NorFlash
{
public:
    struct StuckBit
    {
        std::uint32_t address;
        int bit;
        bool level;
    };

    NorFlash(std::uint32_t sectorBytes, std::uint32_t pageBytes);

    // The wires.
    void select(bool selected);
    std::uint8_t exchange(std::uint8_t received);

    // For tests to look at, and to break.
    bool isSelected() const { return m_selected; }
    std::vector<std::uint8_t> content(std::uint32_t address, std::size_t length) const;
    void preload(std::uint32_t address, ConstBytes data);

    /// The first address of each sector erased, in order.
    std::vector<std::uint32_t> erased;
    /// Bytes sent to be programmed.
    std::size_t programmed = 0;

    /// The answer to "read identification". Changing it changes nothing else.
    std::array<std::uint8_t, 64> cfi{};
    std::optional<StuckBit> stuckBit;
    /// An erase or a program, once begun, does not end while this is set.
    bool staysBusy = false;

private:
    std::uint8_t at(std::uint32_t address) const;
    std::uint8_t& cell(std::uint32_t address);
    std::uint32_t commandAddress() const;
    bool isBusy() const;

    std::uint8_t answer() const;
    void execute();
    bool beginWriting(Time duration);
    void erase();
    void program();

    std::uint32_t m_sectorBytes;
    std::uint32_t m_pageBytes;
    /// By number; one that is missing is erased.
    std::map<std::uint32_t, std::vector<std::uint8_t>> m_sectors;

    bool m_selected = false;
    std::vector<std::uint8_t> m_command;
    bool m_writeEnabled = false;
    std::optional<Time> m_readyAt;
};

} // namespace sim
