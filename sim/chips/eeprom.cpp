/*
 * Keeps the contents of an EEPROM, with its behaviour on the bus, and encodes the identity record
 * that boards store. The burn functions change the cells directly, while bus messages go through
 * store() and fetch(). The main array and the identification page both use these two, and share
 * one address pointer and one write cycle.
 */
#include "sim/chips/eeprom.h"

namespace sim {
namespace {

constexpr std::uint8_t kIdentificationPage = 0x10;

std::vector<std::uint8_t> littleEndian(std::uint64_t value)
{
    std::vector<std::uint8_t> bytes;
    // The lowest byte comes first: 0x0102 becomes 02 01 and six zeros.
    for (int shift = 0; shift < 64; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return bytes;
}

} // namespace

std::vector<std::uint8_t> Identity::record() const
{
    constexpr std::size_t kRecordSize = 50;
    std::vector<std::uint8_t> bytes{majorVersion, minorVersion};
    for (const std::uint8_t byte : littleEndian(serialNumber))
        bytes.push_back(byte);
    for (const char character : productNumber)
        bytes.push_back(static_cast<std::uint8_t>(character));
    // This cuts a product number longer than 40 characters, and fills up a shorter one with zeros.
    bytes.resize(kRecordSize);
    return bytes;
}

// The identification page takes its size from m_pageSize while it is constructed, so that member
// has to stay declared before it.
Eeprom::Eeprom(Type type)
    : m_type(type),
      m_pageSize(type == Type::m24128 ? 64 : 16),
      m_cells(type == Type::m24128 ? 16384 : 256, 0xFF)
{}

void Eeprom::attachTo(I2cSegment& segment, std::uint8_t address)
{
    segment.attach(address, *this);
    if (m_type == Type::m24128)
        segment.attach(address | kIdentificationPage, m_identificationPage);
}

void Eeprom::detachFrom(I2cSegment& segment, std::uint8_t address) const
{
    segment.detach(address);
    if (m_type == Type::m24128)
        segment.detach(address | kIdentificationPage);
}

void Eeprom::burn(std::size_t address, ConstBytes data)
{
    // An address past the end makes at() throw, and the bytes before it are already stored by
    // then.
    for (const std::uint8_t byte : data)
        m_cells.at(address++) = byte;
}

void Eeprom::burnNumber(std::size_t address, std::uint64_t value)
{
    burn(address, littleEndian(value));
}

void Eeprom::burnText(std::size_t address, std::string_view text, std::size_t length)
{
    std::vector<std::uint8_t> field(text.begin(), text.end());
    field.resize(length);
    burn(address, field);
}

std::vector<std::uint8_t> Eeprom::bytes(std::size_t address, std::size_t length) const
{
    std::vector<std::uint8_t> result(length);
    for (std::uint8_t& byte : result)
        byte = m_cells.at(address++);
    return result;
}

void Eeprom::store(Bytes cells, ConstBytes message)
{
    const std::size_t addressBytes = m_type == Type::m24128 ? 2 : 1;
    if (message.size() < addressBytes)
        return;
    // The address is taken modulo the size of the cells: bytes 01 02 mean 258, which is cell 2 in
    // an identification page of 64.
    m_pointer = (addressBytes == 2 ? message[0] << 8 | message[1] : message[0]) % cells.size();

    const ConstBytes data = message.subspan(addressBytes);
    // A message with just an address sets the pointer for a later read, and costs no write cycle.
    if (data.empty() || writeProtected)
        return;
    // With pages of 16, three bytes written from 0x1E land in 0x1E, 0x1F and 0x10, and the rest of
    // the memory is untouched.
    const std::size_t page = m_pointer - m_pointer % m_pageSize;
    for (const std::uint8_t byte : data) {
        cells[m_pointer] = byte;
        m_pointer = page + (m_pointer + 1) % m_pageSize;
    }
    m_readyAt = now() + kWriteCycle;
}

void Eeprom::fetch(ConstBytes cells, Bytes message)
{
    // Unlike a write, a read runs on across pages and wraps only at the end of the cells. The
    // pointer stays where it ends, so the next read continues there.
    for (std::uint8_t& byte : message)
        byte = cells[m_pointer++ % cells.size()];
}

} // namespace sim
