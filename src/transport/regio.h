#pragma once

#include "core/bits.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Karvelonite {

class krStreamProvider;

/// Some neighbouring bits of a 32-bit register.
struct Field
{
    std::uint32_t address;
    std::uint32_t mask;

    /// The same bits of the register that lies `offset` bytes further on.
    constexpr Field operator+(std::uint32_t offset) const { return {address + offset, mask}; }

    constexpr std::uint32_t extract(std::uint32_t word) const
    {
        return (word & mask) >> std::countr_zero(mask);
    }

    /// A value that is too wide loses its high bits and leaves its neighbours alone.
    constexpr std::uint32_t insert(std::uint32_t word, std::uint32_t value) const
    {
        return (word & ~mask) | ((value << std::countr_zero(mask)) & mask);
    }
};

/// Whether a block moves through consecutive addresses, or word by word through one FIFO register.
enum class Addressing
{
    advancing,
    fifo,
};

/// Access to the registers of a basestation's FPGA. A transfer that fails throws IO_ERROR.
class regIO
{
public:
    regIO() = default;
    regIO(const regIO&) = delete;
    regIO& operator=(const regIO&) = delete;
    virtual ~regIO() = default;

    void open();
    void close();
    bool isOpen() const { return m_open; }

    virtual void Write(std::uint32_t address, ConstBytes data, Addressing addressing) = 0;
    virtual void Write(std::uint32_t address, std::uint32_t value);
    virtual void Read(std::uint32_t address, Bytes data, Addressing addressing) = 0;
    virtual std::uint32_t Read(std::uint32_t address);

    /// By default one register a character, the terminator included.
    virtual void writeString(std::uint32_t address, const char* text, std::size_t length);
    virtual void readString(std::uint32_t address, char* text, std::size_t length);

    /// Puts `words` into one FIFO register, in a single transfer.
    void writeFifo(std::uint32_t address, std::span<const std::uint32_t> words)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
        Write(address, {bytes, words.size_bytes()}, Addressing::fifo);
    }

    std::uint32_t read(Field field) { return field.extract(Read(field.address)); }

    /// Read-modify-write; the register is written even if nothing changes.
    void modify(Field field, std::uint32_t value)
    {
        Write(field.address, field.insert(Read(field.address), value));
    }

protected:
    virtual void OnOpen() {}
    virtual void OnClose() {}

private:
    bool m_open = false;
};

/// The whole link to a basestation: its registers and its data stream.
class krIO : public regIO
{
public:
    virtual std::string GetName() const = 0;
    virtual std::shared_ptr<krStreamProvider> getStreamProvider() = 0;
    virtual void reset() = 0;
};

} // namespace Karvelonite
