/*
 * Carries register reads and writes to a USB box as request and reply pairs over two pipes, and
 * keeps a registry so that users of one serial number share a transport. Block accesses are cut
 * into chunks, and each chunk or single register becomes a Transaction that transact sends and
 * answers under one mutex. Requests and replies share m_buffer, so a reply overwrites its request.
 * A failed transaction marks the pipes as out of step, and the next one flushes them before it
 * sends.
 */
#include "transport/ftdiio.h"

#include "core/immortal.h"
#include "transport/ftdistream.h"

#include <algorithm>
#include <map>

namespace Karvelonite {
namespace {

// In USB endpoint addresses the top bit marks the direction towards the host, so these are
// endpoint 2 out and endpoint 2 in.
constexpr D3xx::Pipe kRequestPipe = 0x02;
constexpr D3xx::Pipe kReplyPipe = 0x82;
constexpr std::uint32_t kNeverSuspend = 0;

constexpr std::uint32_t kSyncPattern = 0x5A5A'C3C3;
constexpr std::uint8_t kErrorFlag = bit(1);
// Must leave room in m_buffer for what surrounds the data. A full write takes 16 bytes of header,
// 4 of address and 1536 of data, 1556 of the 2048 there are; a full read's reply takes 1552.
constexpr std::size_t kLongestChunk = 0x600;
// Enough for the 16-byte header and one 4-byte register value.
constexpr std::uint32_t kShortReplyBytes = 24;

enum class Command : std::uint8_t
{
    readInPlace = 'r',
    readAdvancing = 'R',
    writeInPlace = 'w',
    writeAdvancing = 'W',
};

/// The header of a request, and of its reply.
struct RegisterRequest
{
    std::uint32_t syncPattern = kSyncPattern;
    std::uint32_t protocol = 0x000A'0000;
    Command command{};
    std::uint8_t reserved[2]{};
    std::uint8_t flags = 0;
    std::uint32_t payloadLength = 0;
};
// The struct is copied to and from the pipe byte for byte, so padding or a resized field would
// change the protocol.
static_assert(sizeof(RegisterRequest) == 16);

void CheckReply(const RegisterRequest& reply)
{
    // The pattern is tested first: without it the bytes are no header, and the flags would mean
    // nothing.
    if (reply.syncPattern != kSyncPattern)
        fail(IO_ERROR, "IO Protocol error: SYNC Pattern mismatch");
    if (reply.flags & kErrorFlag)
        fail(IO_ERROR, "IO Protocol error flag");
}

// For 0x1000 bytes at address 0x100, the chunks hold 0x600, 0x600 and 0x400 bytes. Advancing
// accesses go to 0x100, 0x700 and 0xD00; fifo accesses all stay at 0x100. Empty data causes no
// transfer.
template <typename Block, typename Transfer>
void forEachChunk(std::uint32_t address, Block data, Addressing addressing, Transfer&& transfer)
{
    while (!data.empty()) {
        const Block chunk = data.first(std::min(data.size(), kLongestChunk));
        transfer(address, chunk);
        data = data.subspan(chunk.size());
        if (addressing == Addressing::advancing)
            address += static_cast<std::uint32_t>(chunk.size());
    }
}

/// Lets all users of a box share one transport, without keeping any alive.
struct FtdiDeviceRegistry
{
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<ftdiIO>> transports;

    static FtdiDeviceRegistry& instance()
    {
        static Immortal<FtdiDeviceRegistry> registry;
        return *registry;
    }

    std::shared_ptr<ftdiIO> find(const std::string& serial)
    {
        const std::lock_guard lock{mutex};
        const auto entry = transports.find(serial);
        // An entry whose transport has been destroyed also gives null, so callers need not tell it
        // from an unknown serial.
        return entry == transports.end() ? nullptr : entry->second.lock();
    }

    void add(const std::string& serial, const std::shared_ptr<ftdiIO>& transport)
    {
        const std::lock_guard lock{mutex};
        transports[serial] = transport;
    }

    bool removeIfExpired(const std::string& serial)
    {
        const std::lock_guard lock{mutex};
        const auto entry = transports.find(serial);
        // Testing and erasing under one lock keeps a transport that was added in between from
        // being dropped. A living transport is left in place.
        return entry != transports.end() && entry->second.expired() && transports.erase(serial) > 0;
    }
};

std::optional<Version> readDriverVersion(const D3xx& driver, D3xx::Handle handle)
{
    std::uint32_t word = 0;
    if (driver.GetDriverVersion(handle, &word) != D3xx::kOk)
        return std::nullopt;
    return decodeFtdiVersion(word);
}

} // namespace

// Holds views, not copies: the argument and result must outlive the call to transact.
struct ftdiIO::Transaction
{
    Command command;
    std::uint32_t address;
    ConstBytes argument; ///< the data of a write, or the byte count of a read
    Bytes result = {};
    std::uint32_t replyRoom = kShortReplyBytes;
};

std::shared_ptr<ftdiIO> ftdiIO::TryCreate(const std::string& serial)
{
    if (auto existing = FtdiDeviceRegistry::instance().find(serial))
        return existing;
    ReleaseDevice(serial);

    const D3xx* driver = ftdiLibrary();
    if (!driver)
        return nullptr;

    // Owns the device from here on, so each early return below closes it.
    DeviceHandle handle{nullptr, driver->Close};
    if (const auto status = openDevice(*driver, serial, handle); status != D3xx::kOk) {
        here().error("FTDI handle create failed with return code ", FtStatusName(status), ".");
        return nullptr;
    }

    const Version libraryVersion = ftdiLibraryVersion().value_or(Version{});
    const Version driverVersion = readDriverVersion(*driver, handle.get()).value_or(Version{});
    if (driverVersion < kMinimumDriverVersion) {
        here().error("FTDI D3XX driver version ", driverVersion, " not supported, need at least ",
                     kMinimumDriverVersion);
        return nullptr;
    }
    here().trace("FTDI handle created [FTDI lib ", libraryVersion, ", driver ", driverVersion, "]");
    driver->SetSuspendTimeout(handle.get(), kNeverSuspend);

    // The constructor is private, which rules out make_shared. If it throws, the handle is closed
    // with the half-built object and nothing is registered.
    std::shared_ptr<ftdiIO> transport{new ftdiIO{*driver, std::move(handle)}};
    FtdiDeviceRegistry::instance().add(serial, transport);
    return transport;
}

bool ftdiIO::ReleaseDevice(const std::string& serial)
{
    return FtdiDeviceRegistry::instance().removeIfExpired(serial);
}

std::optional<Version> ftdiIO::checkFtdiDriver()
{
    std::vector<FtdiDevice> devices;
    // A failed listing leaves the vector empty and ends in the error below, like having no device
    // at all.
    tolerate([&] { devices = listFtdiDevices(); });
    // Devices without a usable serial number or not at SuperSpeed are passed over, and one that
    // does not tell its version does not end the search.
    for (const FtdiDevice& device : devices)
        if (device.serialNumber != 0 && device.superSpeed)
            if (const auto version = driverVersionOf(device.serialText))
                return version;

    here().error("No DorVak has been detected or other device malfunction. "
                 "Cannot check the driver version");
    return std::nullopt;
}

std::optional<Version> ftdiIO::driverVersionOf(const std::string& serial)
{
    // Relies on the library being there: the caller has a serial only from a list that the library
    // supplied.
    const D3xx& driver = *ftdiLibrary();
    const std::shared_ptr<ftdiIO> transport = FtdiDeviceRegistry::instance().find(serial);
    DeviceHandle ownHandle{nullptr, driver.Close};
    // A box already in use is asked through its transport's handle. Otherwise it is opened just
    // for this question, and ownHandle closes it on return.
    if (!transport && openDevice(driver, serial, ownHandle) != D3xx::kOk)
        return std::nullopt;

    // Both operands are lvalues, so the choice yields a reference and no ownership moves.
    const auto version =
        readDriverVersion(driver, (transport ? transport->m_handle : ownHandle).get());
    if (!version)
        Origin{"ftdiIO", "checkFtdiDriver"}.warning(
            "Could not read current FTDI driver version for device");
    return version;
}

D3xx::Status ftdiIO::openDevice(const D3xx& driver, const std::string& serial, DeviceHandle& handle)
{
    D3xx::Handle opened = nullptr;
    const D3xx::Status status = driver.Create(serial.c_str(), D3xx::kOpenBySerialNumber, &opened);
    // The handle is taken over only on success, so the closer never runs on the result of a failed
    // open.
    if (status == D3xx::kOk)
        handle.reset(opened);
    return status;
}

ftdiIO::ftdiIO(const D3xx& driver, DeviceHandle handle)
    : m_driver(driver), m_handle(std::move(handle))
{
    checkUsb(driver.SetPipeTimeout(m_handle.get(), ftdiStream::kPipe, ftdiStream::kTimeoutMs));
    // Bytes left in the pipes by an earlier user would otherwise be read as the reply to the first
    // request.
    reset();
    open();
}

ftdiIO::~ftdiIO()
{
    // The stream works on the raw device handle, so it must be gone before the handle is closed.
    m_stream.reset();
    m_handle.reset();
    here().trace("FTDI handle closed");
}

void ftdiIO::Write(std::uint32_t address, ConstBytes data, Addressing addressing)
{
    const Command command =
        addressing == Addressing::fifo ? Command::writeInPlace : Command::writeAdvancing;
    // The mutex is held for one chunk at a time, so other threads' accesses may fall between
    // chunks. When a chunk fails, the earlier ones have already been sent and the rest are not.
    forEachChunk(address, data, addressing, [&](std::uint32_t at, ConstBytes chunk) {
        transact({command, at, chunk}, here());
    });
}

void ftdiIO::Write(std::uint32_t address, std::uint32_t value)
{
    transact({Command::writeInPlace, address, bytesOf(value)}, here());
}

void ftdiIO::Read(std::uint32_t address, Bytes data, Addressing addressing)
{
    const Command command =
        addressing == Addressing::fifo ? Command::readInPlace : Command::readAdvancing;
    forEachChunk(address, data, addressing, [&](std::uint32_t at, Bytes chunk) {
        const auto count = static_cast<std::uint32_t>(chunk.size());
        // What is sent is the 4-byte count; the chunk itself is the place for the answer. A
        // block's reply can exceed the short default, so the whole buffer is offered.
        transact({command, at, bytesOf(count), chunk, sizeof m_buffer}, here());
    });
}

std::uint32_t ftdiIO::Read(std::uint32_t address)
{
    std::uint32_t value = 0;
    const std::uint32_t count = sizeof value;
    // The reply is 16 bytes of header and 4 of value, which fits the default room of 24.
    transact({Command::readInPlace, address, bytesOf(count), bytesOf(value)}, here());
    return value;
}

void ftdiIO::readString(std::uint32_t address, char* text, std::size_t length)
{
    Read(address, {reinterpret_cast<std::uint8_t*>(text), length}, Addressing::advancing);
}

void ftdiIO::transact(const Transaction& transaction, const Origin& origin)
{
    const std::lock_guard lock{m_mutex};
    // Replies carry no address: one left behind by a failure would pass for the next register's.
    // A driver's flush may report failure even when it did its work, so its status is no guide;
    // the checks of the transaction itself tell whether the pipes are in step.
    if (m_outOfStep)
        flushPipes();
    // Set before anything is sent and cleared only after a full reply, so an exception from either
    // step leaves it set for the next transaction.
    m_outOfStep = true;
    sendRequest(transaction, origin);
    receiveReply(transaction, origin);
    m_outOfStep = false;
}

void ftdiIO::sendRequest(const Transaction& transaction, const Origin& origin)
{
    // The payload length counts the address as well as the argument, but not the header. Writing
    // one register gives 4 + 4 = 8, and 24 bytes go out in all.
    const RegisterRequest header{.command = transaction.command,
                                 .payloadLength = static_cast<std::uint32_t>(
                                     sizeof transaction.address + transaction.argument.size())};
    std::uint8_t* end = m_buffer.data();
    // The wire order is header, address, argument. The copy has no bounds check of its own and
    // relies on callers keeping to kLongestChunk.
    for (const ConstBytes part :
         {bytesOf(header), bytesOf(transaction.address), transaction.argument})
        end = std::ranges::copy(part, end).out;

    const auto length = static_cast<std::uint32_t>(end - m_buffer.data());
    std::uint32_t sent = 0;
    checkUsb(
        m_driver.WritePipe(m_handle.get(), kRequestPipe, m_buffer.data(), length, &sent, nullptr),
        origin);
    if (sent < length)
        origin.fail(IO_ERROR, "USB IO error: only ", sent, " of ", length, " bytes were sent");
}

void ftdiIO::receiveReply(const Transaction& transaction, const Origin& origin)
{
    std::uint32_t received = 0;
    checkUsb(m_driver.ReadPipe(m_handle.get(), kReplyPipe, m_buffer.data(), transaction.replyRoom,
                               &received, nullptr),
             origin);
    // The header is checked before the length, so a box that answers with a bare error header is
    // reported as a protocol error and not as a short reply.
    if (received >= sizeof(RegisterRequest))
        CheckReply(load<RegisterRequest>(m_buffer.data()));

    // A write has an empty result and needs the header alone. Bytes beyond the needed ones are
    // ignored.
    const std::size_t needed = sizeof(RegisterRequest) + transaction.result.size();
    if (received < needed)
        origin.fail(IO_ERROR, "USB IO error: only ", received, " of ", needed,
                    " bytes were received");
    std::copy_n(&m_buffer[sizeof(RegisterRequest)], transaction.result.size(),
                transaction.result.begin());
}

std::shared_ptr<krStreamProvider> ftdiIO::getStreamProvider()
{
    if (!m_stream)
        m_stream = std::make_unique<ftdiStream>(m_driver, m_handle.get());
    // The pointer leads to the stream but shares ownership of the transport. The stream is made on
    // first request and is the same one for all later callers.
    return {shared_from_this(), m_stream.get()};
}

void ftdiIO::reset()
{
    // Keeps the flush from discarding the reply that a transaction on another thread is waiting
    // for.
    const std::lock_guard lock{m_mutex};
    flushPipes();
}

// Callers hold m_mutex.
void ftdiIO::flushPipes()
{
    m_driver.FlushPipe(m_handle.get(), kReplyPipe);
    m_driver.FlushPipe(m_handle.get(), kRequestPipe);
}

} // namespace Karvelonite
