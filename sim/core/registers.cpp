/*
 * Routes bus accesses by address to the blocks that simulate registers, memory and text.
 * RegisterMap finds the range that holds an address and passes the block an offset from its start.
 * Single-word accesses go through read and write, where stuck bits and the write record apply;
 * longer blocks go straight to the block's readBytes or writeBytes. Callbacks, word arrays, memory
 * and text are wrapped in small adapters that the map owns, while the data behind them stays with
 * the caller.
 */
#include "sim/core/registers.h"

#include "sim/core/violation.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace sim {
namespace {

constexpr std::uint32_t kWord = 4;
constexpr std::uint32_t kTextLength = 32;

// Takes the first four bytes in the byte order of the host; data must hold at least that many. The
// copy avoids any demand on alignment.
std::uint32_t wordAt(ConstBytes data)
{
    std::uint32_t word = 0;
    std::memcpy(&word, data.data(), kWord);
    return word;
}

// Turns a pair of callbacks into a block. An empty one marks the direction that is not allowed.
// The offset is ignored, since the range is a single register.
class Behaviour final : public RegisterBlock
{
public:
    Behaviour(std::uint32_t address, RegisterMap::Reader reader, RegisterMap::Writer writer)
        : m_address(address), m_reader(std::move(reader)), m_writer(std::move(writer))
    {}

    std::uint32_t read(std::uint32_t) override
    {
        if (m_reader)
            return m_reader();
        violation("read of write-only register ", hex(m_address));
        return 0;
    }

    void write(std::uint32_t, std::uint32_t value) override
    {
        if (m_writer)
            m_writer(value);
        else
            violation("write to read-only register ", hex(m_address));
    }

private:
    std::uint32_t m_address;
    RegisterMap::Reader m_reader;
    RegisterMap::Writer m_writer;
};

class Words final : public RegisterBlock
{
public:
    explicit Words(std::span<std::uint32_t> words) : m_words(words) {}

    std::uint32_t read(std::uint32_t offset) override { return at(offset); }
    void write(std::uint32_t offset, std::uint32_t value) override { at(offset) = value; }

private:
    std::uint32_t& at(std::uint32_t offset)
    {
        if (offset % kWord != 0)
            violation("register access at the unaligned offset ", hex(offset));
        // In range without a check of its own, because RegisterMap::find has compared the offset
        // with the size of the span.
        return m_words[offset / kWord];
    }

    std::span<std::uint32_t> m_words;
};

// Keeps a reference to the caller's vector, so the caller sees writes at once and must keep the
// vector alive. Reads advance through memory even in FIFO mode.
class Memory final : public RegisterBlock
{
public:
    explicit Memory(std::vector<std::uint8_t>& content) : m_content(content) {}

    std::uint32_t read(std::uint32_t offset) override
    {
        std::uint8_t word[kWord];
        readBytes(offset, word, false);
        return wordAt(word);
    }

    void write(std::uint32_t offset, std::uint32_t value) override
    {
        writeBytes(offset, {reinterpret_cast<const std::uint8_t*>(&value), kWord}, false);
    }

    void readBytes(std::uint32_t offset, Bytes data, bool) override
    {
        for (std::uint8_t& byte : data) {
            // Bytes that were never written read as 0, and reading does not make the content grow.
            byte = offset < m_content.size() ? m_content[offset] : 0;
            ++offset;
        }
    }

    void writeBytes(std::uint32_t offset, ConstBytes data, bool fifo) override
    {
        if (fifo)
            violation("FIFO-mode write to memory");
        // The size never shrinks, and a gap is filled with zeros: four bytes written at offset 4
        // of a 2-byte content make it 8 bytes long, with bytes 2 and 3 zero. The iterator for the
        // copy must be taken after this, as growing can move the storage.
        m_content.resize(std::max(m_content.size(), offset + data.size()));
        std::ranges::copy(data, m_content.begin() + offset);
    }

private:
    std::vector<std::uint8_t>& m_content;
};

class Text final : public RegisterBlock
{
public:
    explicit Text(const std::string& text) : m_text(text) {}

    std::uint32_t read(std::uint32_t offset) override
    {
        // Positions after the end of the text read as 0, which pads it to the mapped length. The
        // cast keeps a negative char from filling the upper bits of the word.
        return offset < m_text.size() ? static_cast<std::uint8_t>(m_text[offset]) : 0;
    }

    void write(std::uint32_t, std::uint32_t) override { violation("write to '", m_text, "'"); }

    void readBytes(std::uint32_t offset, Bytes data, bool) override
    {
        for (std::uint8_t& byte : data)
            byte = static_cast<std::uint8_t>(read(offset++));
    }

private:
    const std::string& m_text;
};

} // namespace

// In FIFO mode the offset stands still, so 8 bytes at 0x10 are two reads of 0x10; otherwise they
// are reads of 0x10 and 0x14. One to three bytes left at the end are a violation and are not
// filled in.
void RegisterBlock::readBytes(std::uint32_t offset, Bytes data, bool fifo)
{
    for (; data.size() >= kWord; data = data.subspan(kWord), offset += fifo ? 0 : kWord) {
        const std::uint32_t word = read(offset);
        std::memcpy(data.data(), &word, kWord);
    }
    if (!data.empty())
        violation("block read ends inside a register");
}

void RegisterBlock::writeBytes(std::uint32_t offset, ConstBytes data, bool fifo)
{
    for (; data.size() >= kWord; data = data.subspan(kWord), offset += fifo ? 0 : kWord)
        write(offset, wordAt(data));
    if (!data.empty())
        violation("block write ends inside a register");
}

std::ostream& operator<<(std::ostream& stream, const RegisterWrite& write)
{
    return stream << hex(write.address) << " := " << hex(write.value);
}

// Replaces a range that starts at the same address. Ranges must not overlap otherwise, because
// find looks only at the nearest one that starts at or below an address.
void RegisterMap::map(std::uint32_t address, std::uint32_t bytes, RegisterBlock& block)
{
    m_ranges.insert_or_assign(address, Range{bytes, &block});
}

void RegisterMap::map(std::uint32_t address, Reader reader, Writer writer)
{
    adopt(address, kWord,
          std::make_unique<Behaviour>(address, std::move(reader), std::move(writer)));
}

void RegisterMap::map(std::uint32_t address, std::span<std::uint32_t> words)
{
    adopt(address, static_cast<std::uint32_t>(words.size_bytes()), std::make_unique<Words>(words));
}

void RegisterMap::mapMemory(std::uint32_t address, std::uint32_t bytes,
                            std::vector<std::uint8_t>& content)
{
    adopt(address, bytes, std::make_unique<Memory>(content));
}

void RegisterMap::mapText(std::uint32_t address, const std::string& text)
{
    adopt(address, kTextLength, std::make_unique<Text>(text));
}

void RegisterMap::adopt(std::uint32_t address, std::uint32_t bytes,
                        std::unique_ptr<RegisterBlock> block)
{
    // The blocks live on the heap, so the pointers in m_ranges stay valid when m_adopted grows. A
    // block whose range is replaced is kept until the map goes.
    map(address, bytes, *m_adopted.emplace_back(std::move(block)));
}

std::uint32_t RegisterMap::read(std::uint32_t address)
{
    const auto [block, offset] = find(address, 1);
    const std::uint32_t value = block ? block->read(offset) : 0;
    const auto stuck = m_stuck.find(address);
    if (stuck == m_stuck.end())
        return value;
    // Bits in the mask come from the stuck value, the others from the block: 0x0F with mask 0x03
    // and value 0x02 reads as 0x0E. The block has been read by then, so a reader's side effects
    // still happen.
    return (value & ~stuck->second.mask) | (stuck->second.value & stuck->second.mask);
}

void RegisterMap::write(std::uint32_t address, std::uint32_t value)
{
    // Recorded before the lookup, so the record also holds writes that no register answers.
    if (m_recording)
        m_writes.push_back({address, value});
    if (const auto [block, offset] = find(address, 1); block)
        block->write(offset, value);
}

// Four bytes count as one register access and get its stuck bits; other lengths bypass them. A
// FIFO block stays at one address, so only that address has to be mapped, not the block's whole
// length.
void RegisterMap::readBytes(std::uint32_t address, Bytes data, bool fifo)
{
    if (data.size() == kWord) {
        const std::uint32_t word = read(address);
        std::memcpy(data.data(), &word, kWord);
    } else if (const auto [block, offset] = find(address, fifo ? 1 : data.size()); block) {
        block->readBytes(offset, data, fifo);
    }
}

void RegisterMap::writeBytes(std::uint32_t address, ConstBytes data, bool fifo)
{
    // Only this path reaches the record of writes; longer blocks leave no trace in it.
    if (data.size() == kWord)
        write(address, wordAt(data));
    else if (const auto [block, offset] = find(address, fifo ? 1 : data.size()); block)
        block->writeBytes(offset, data, fifo);
}

// Replaces the earlier mask for this address instead of adding to it. Writes still reach the block
// unchanged.
void RegisterMap::stickBits(std::uint32_t address, std::uint32_t mask, std::uint32_t value)
{
    m_stuck.insert_or_assign(address, StuckBits{mask, value});
}

// The reference is to the live record, which goes on growing with later writes. Calling this again
// empties it for earlier holders too.
const std::vector<RegisterWrite>& RegisterMap::recordWrites()
{
    m_recording = true;
    m_writes.clear();
    return m_writes;
}

RegisterMap::Target RegisterMap::find(std::uint32_t address, std::size_t bytes) const
{
    // upper_bound gives the first range that starts after the address, so the candidate is the one
    // before it. If there is none, the address lies below all ranges.
    if (auto range = m_ranges.upper_bound(address); range != m_ranges.begin()) {
        --range;
        // The whole access has to fit: in a range of 0x10 bytes, 8 bytes at offset 8 do and 12 do
        // not.
        if (const std::uint32_t offset = address - range->first;
            offset + bytes <= range->second.bytes)
            return {range->second.block, offset};
    }
    violation("no register at ", hex(address), bytes > 1 ? ", or not for so long a block" : "");
    return {nullptr, 0};
}

} // namespace sim
