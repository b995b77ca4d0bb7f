#pragma once

#include "sim/core/timeline.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

/// A piece of FPGA logic behind a range of addresses. Offsets count from the start of the range.
class RegisterBlock
{
public:
    virtual ~RegisterBlock() = default;

    virtual std::uint32_t read(std::uint32_t offset) = 0;
    virtual void write(std::uint32_t offset, std::uint32_t value) = 0;

    /// By default whole words, one read() or write() each.
    virtual void readBytes(std::uint32_t offset, Bytes data, bool fifo);
    virtual void writeBytes(std::uint32_t offset, ConstBytes data, bool fifo);
};

struct RegisterWrite
{
    std::uint32_t address;
    std::uint32_t value;

    friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

std::ostream& operator<<(std::ostream& stream, const RegisterWrite& write);

/// The address space of a basestation. An access that nothing answers is a violation.
class RegisterMap
{
public:
    using Reader = std::function<std::uint32_t()>;
    using Writer = std::function<void(std::uint32_t)>;

    /// `block` is borrowed.
    void map(std::uint32_t address, std::uint32_t bytes, RegisterBlock& block);
    /// One register with a behaviour; without a reader it is write-only, and the other way round.
    void map(std::uint32_t address, Reader reader, Writer writer = {});
    /// Registers that only keep their values, in storage that is borrowed.
    void map(std::uint32_t address, std::span<std::uint32_t> words);
    void map(std::uint32_t address, std::uint32_t& word) { map(address, {&word, 1}); }
    /// Memory that takes blocks of any length; `content` grows to the last byte written.
    void mapMemory(std::uint32_t address, std::uint32_t bytes, std::vector<std::uint8_t>& content);
    /// 32 read-only characters: read as a block, or one a register at consecutive byte addresses.
    /// `text` is borrowed.
    void mapText(std::uint32_t address, const std::string& text);
    void mapText(std::uint32_t address, std::string&& text) = delete;

    std::uint32_t read(std::uint32_t address);
    void write(std::uint32_t address, std::uint32_t value);

    /// What the drivers call. A transfer of four bytes is one read() or write().
    void readBytes(std::uint32_t address, Bytes data, bool fifo);
    void writeBytes(std::uint32_t address, ConstBytes data, bool fifo);

    /// From now on the bits of `mask` read as they are in `value`; a mask of 0 frees them.
    void stickBits(std::uint32_t address, std::uint32_t mask, std::uint32_t value);

    /// Starts a fresh record of the single-register writes, and returns it.
    const std::vector<RegisterWrite>& recordWrites();

private:
    struct Range
    {
        std::uint32_t bytes;
        RegisterBlock* block;
    };
    struct Target
    {
        RegisterBlock* block;
        std::uint32_t offset;
    };
    struct StuckBits
    {
        std::uint32_t mask;
        std::uint32_t value;
    };

    void adopt(std::uint32_t address, std::uint32_t bytes, std::unique_ptr<RegisterBlock> block);
    Target find(std::uint32_t address, std::size_t bytes) const;

    std::map<std::uint32_t, Range> m_ranges;
    std::vector<std::unique_ptr<RegisterBlock>> m_adopted;
    std::map<std::uint32_t, StuckBits> m_stuck;
    std::vector<RegisterWrite> m_writes;
    bool m_recording = false;
};

} // namespace sim
