/*
 * Answers the register requests that a USB device receives as byte strings. answer() echoes the
 * request's header, has the frame checked and the command carried out on the registers, then shows
 * both messages to the wiretap if there is one. A refused request still gets a reply, with the
 * error flag set.
 */
#include "sim/core/violation.h"
#include "sim/drivers/device.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr std::uint8_t kPreamble[] = {0xC3, 0xC3, 0x5A, 0x5A, 0x00, 0x00, 0x0A, 0x00};
constexpr std::size_t kCommandAt = 8;
constexpr std::size_t kFlagsAt = 11;
constexpr std::size_t kLengthAt = 12;
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kArgumentAt = 20;
constexpr std::size_t kShortestReply = 24;
constexpr std::size_t kLongestBlock = 1536;
constexpr std::uint8_t kErrorFlag = 0x02;

std::uint32_t wordAt(ConstBytes bytes, std::size_t offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, &bytes[offset], sizeof word);
    return word;
}

bool isWellFramed(ConstBytes request)
{
    // The size test must come first, as it keeps the later reads within the request. The length
    // field leaves out the 16 header bytes: a 24-byte read request states 8.
    return request.size() > kArgumentAt && request.size() <= kArgumentAt + kLongestBlock &&
           std::ranges::equal(request.first(kCommandAt), kPreamble) &&
           wordAt(request, kCommandAt) >> 8 == 0 &&
           wordAt(request, kLengthAt) == request.size() - kHeaderBytes;
}

bool carryOut(ConstBytes request, RegisterMap& registers, ByteString& reply)
{
    const std::uint8_t command = request[kCommandAt];
    const std::uint32_t address = wordAt(request, kHeaderBytes);
    const ConstBytes argument = request.subspan(kArgumentAt);

    if (command == 'w' || command == 'W') {
        // Lower-case commands keep to one address; upper-case ones advance.
        registers.writeBytes(address, argument, command == 'w');
        return true;
    }
    if ((command != 'r' && command != 'R') || argument.size() != 4)
        return false;
    const std::uint32_t count = wordAt(argument, 0);
    if (count == 0 || count > kLongestBlock)
        return false;
    // Resizing keeps the echoed header. A count of 4 gives the minimum of 24 bytes, and 100 gives
    // 116.
    reply.resize(std::max(kShortestReply, kHeaderBytes + count));
    registers.readBytes(address, Bytes{reply}.subspan(kHeaderBytes, count), command == 'r');
    return true;
}

} // namespace

ByteString UsbDevice::answer(ConstBytes request)
{
    ByteString reply(kShortestReply);
    std::ranges::copy(request.first(std::min(request.size(), kHeaderBytes)), reply.begin());
    if (!isWellFramed(request) || !carryOut(request, registers, reply)) {
        violation("malformed USB register request of ", request.size(), " bytes");
        reply[kFlagsAt] = kErrorFlag;
    }
    if (wiretap)
        wiretap(request, reply);
    return reply;
}

} // namespace sim
