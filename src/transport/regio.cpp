/*
 * Turns single-register and text access into block transfers that a derived link implements, and
 * guards opening and closing with one flag.
 */
#include "transport/regio.h"

namespace Karvelonite {

void regIO::open()
{
    if (m_open)
        return;
    // The flag is set only afterwards, so an OnOpen() that throws leaves this closed.
    OnOpen();
    m_open = true;
}

void regIO::close()
{
    if (!m_open)
        return;
    OnClose();
    m_open = false;
}

void regIO::Write(std::uint32_t address, std::uint32_t value)
{
    Write(address, bytesOf(value), Addressing::advancing);
}

std::uint32_t regIO::Read(std::uint32_t address)
{
    std::uint32_t value = 0;
    Read(address, bytesOf(value), Addressing::advancing);
    return value;
}

void regIO::writeString(std::uint32_t address, const char* text, std::size_t length)
{
    for (std::uint32_t i = 0; i < length; ++i) {
        // Without the cast, a negative char would widen to 0xFFFFFFxx.
        Write(address + i, static_cast<std::uint8_t>(text[i]));
        if (text[i] == '\0')
            return;
    }
}

void regIO::readString(std::uint32_t address, char* text, std::size_t length)
{
    if (length == 0)
        return;
    std::uint32_t count = 0;
    // One place stays free for the terminator.
    for (; count + 1 < length; ++count) {
        const std::uint32_t value = Read(address + count);
        if (value == 0)
            break;
        text[count] = static_cast<char>(value);
    }
    text[count] = '\0';
}

} // namespace Karvelonite
