/*
 * Answers the FT_ calls of the D3XX library out of a simulated UsbDevice. Handles lead through
 * Computer to a Connection, which goes dead for good when the box is unplugged. Register requests
 * are answered as they are written, and their replies wait in a queue for FT_ReadPipe; stream
 * reads are queued on the device's pipe and collected, in order, by FT_GetOverlappedResult. Faults
 * can make calls fail, cut transfers short or inflate counts, while calls that break the rules are
 * recorded as violations.
 */
#include "sim/drivers/calls.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr Status kNotOpened = 3;
constexpr Status kTimeout = 19;
constexpr Status kPending = 24;

constexpr std::uint8_t kRequestPipe = 0x02;
constexpr std::uint8_t kReplyPipe = 0x82;
constexpr std::uint8_t kStreamPipe = 0x83;

constexpr std::uint32_t kLibraryVersion = 0x0103'0012;
constexpr std::uint32_t kBySerialNumber = 1;
constexpr std::uint32_t kOpenedFlag = 1;

/// Less than a reply's header.
constexpr std::size_t kShortenedBytes = 15;

// Copied byte for byte into the caller's array, so the order and sizes are fixed: 72 bytes a node,
// with the handle at offset 64.
struct Node
{
    std::uint32_t flags;
    std::uint32_t unused[3];
    char serialNumber[16];
    char description[32];
    std::uint64_t handle;
};

// Remembers the connection number from the time of opening. A handle opened on 0 dies when
// unplugging makes the number 1, and stays dead when plugging in makes it 2.
struct Connection final : DriverObject
{
    explicit Connection(UsbDevice& box) : device(box), number(box.connection()) {}

    bool isAlive() const { return device.connection() == number; }
    StreamPipe& pipe() const { return device.stream.pipe(); }

    UsbDevice& device;
    const unsigned number;
    std::deque<ByteString> replies;
    bool requestIsIncomplete = false;
    std::uint32_t streamSize = 0;
    Time streamTimeout = 5s;
};

/// An overlapped record holds a handle to one of these.
struct Record final : DriverObject
{};

void* handleIn(const void* record)
{
    void* handle = nullptr;
    std::memcpy(&handle, record, sizeof handle);
    return handle;
}

/// A counted call that needs the device to be still there.
template <typename Work>
Status callDevice(std::string_view function, void* handle, Work&& work)
{
    return call<Connection>(function, handle, [&](Connection& connection) {
        return connection.isAlive() ? work(connection) : kNotConnected;
    });
}

/// A transfer of the register protocol; `work` is told whether to cut it short.
template <typename Work>
Status transfer(std::string_view function, void* handle, Work&& work)
{
    // The fault is drawn first, so a call that is to fail touches neither the queues nor the
    // device. Otherwise the device's mutex is held throughout `work`, which must therefore call
    // nothing that locks it again.
    const Faults::Effect effect = faults().onCall(function).effect;
    if (effect == Faults::Effect::fail)
        return Faults::kStatus;
    return withObject<Connection>(function, handle, [&](Connection& connection) {
        const std::lock_guard lock{connection.device.mutex};
        return connection.isAlive() ? work(connection, effect == Faults::Effect::shorten)
                                    : kNotConnected;
    });
}

// The size may change only while the pipe has no listener, because queueStreamRead() and the
// overcount in FT_GetOverlappedResult rely on reads being exactly this long.
Status setStreamSize(std::string_view function, void* handle, bool allPipes, std::uint8_t pipe,
                     std::uint32_t size)
{
    return callDevice(function, handle, [&](Connection& connection) {
        if (allPipes || pipe != kStreamPipe || connection.pipe().hasListener())
            return misuse(function, "not for the idle stream pipe");
        connection.streamSize = size;
        return kOk;
    });
}

Status queueStreamRead(void* handle, std::uint8_t* data, std::uint32_t length, void* record)
{
    constexpr std::string_view kFunction = "FT_ReadPipe";
    return callDevice(kFunction, handle, [&](Connection& connection) {
        // The record's address is the token of the read, so it must not be queued twice:
        // awaitStreamRead() could not tell the two reads apart.
        if (!record || !Computer::current().find<Record>(handleIn(record), kFunction) ||
            length != connection.streamSize || connection.pipe().isQueued(record))
            return misuse(kFunction,
                          "needs an idle record, and the length that the pipe is set to");
        // As with any overlapped read, the count is not known yet: FT_GetOverlappedResult tells
        // it, and this call leaves the caller's alone.
        connection.pipe().queue({data, length, record, connection.streamTimeout,
                                 connection.device.timeoutReportsCount});
        if (Faults::isStreamThread())
            connection.pipe().finish();
        return kPending;
    });
}

// Polls for the oldest read, which must be the one asked for. In real time it gives up a second
// after the pipe's own time-out, so after 6 s by default, which leaves the pipe time to report
// first; under virtual time it gives up after 1 ms. The loop body runs at least once, so the pipe
// is asked whatever the clock says.
Status awaitStreamRead(Connection& connection, const void* record, std::uint32_t& transferred)
{
    using enum StreamPipe::Completion::Outcome;
    // Under virtual time the pipe's time-out passes only as the test lets time pass. Meanwhile a
    // wait gives up after a moment of real time, taking no bytes, so that a stop need not wait.
    const auto giveUp = std::chrono::steady_clock::now() +
                        (timeIsVirtual() ? Time{1ms} : connection.streamTimeout + 1s);
    do {
        if (const auto completion = connection.device.awaitRead()) {
            if (completion->read.token != record)
                return misuse("FT_GetOverlappedResult", "reads complete in the order queued");
            const bool reportsCount =
                completion->outcome != timedOut || connection.device.timeoutReportsCount;
            if (reportsCount)
                transferred = completion->transferred;
            switch (completion->outcome) {
            case filled: return kOk;
            case timedOut: return kTimeout;
            case gone: return kNotConnected;
            }
        }
    } while (std::chrono::steady_clock::now() < giveUp);
    connection.pipe().expire();
    if (connection.device.timeoutReportsCount)
        transferred = 0;
    return kTimeout;
}

} // namespace

Status FT_CreateDeviceInfoList(std::uint32_t* count)
{
    if (faults().fails(__func__))
        return Faults::kStatus;
    *count = static_cast<std::uint32_t>(Computer::current().pluggedDevices<UsbDevice>().size());
    return kOk;
}

// On entry *count is the room in the caller's array, on return the number of nodes written: room
// for 4 with 2 boxes plugged in gives 2.
Status FT_GetDeviceInfoList(void* nodes, std::uint32_t* count)
{
    if (faults().fails(__func__))
        return Faults::kStatus;
    const auto devices = Computer::current().pluggedDevices<UsbDevice>();
    *count = std::min(*count, static_cast<std::uint32_t>(devices.size()));
    for (std::uint32_t i = 0; i < *count; ++i) {
        UsbDevice& device = *devices[i];
        const std::lock_guard lock{device.mutex};
        // An empty openOn equals no connection number, and one from before a replug differs, so
        // only the present connection sets the bit. The remaining fields start as zeros, which end
        // the shorter texts, since copy() adds no terminator.
        Node node{.flags = device.flags | (device.openOn == device.connection() ? kOpenedFlag : 0)};
        device.serialText.copy(node.serialNumber, sizeof node.serialNumber);
        device.description.copy(node.description, sizeof node.description);
        std::memcpy(static_cast<char*>(nodes) + i * sizeof node, &node, sizeof node);
    }
    return kOk;
}

Status FT_GetLibraryVersion(std::uint32_t* version)
{
    if (faults().fails(__func__))
        return Faults::kStatus;
    *version = kLibraryVersion;
    return kOk;
}

Status FT_GetDriverVersion(void* handle, std::uint32_t* version)
{
    return callDevice(__func__, handle, [&](Connection& connection) {
        *version = connection.device.driverVersion;
        return kOk;
    });
}

Status FT_Create(const char* serial, std::uint32_t flags, void** handle)
{
    if (faults().fails(__func__))
        return Faults::kStatus;
    if (flags != kBySerialNumber)
        return misuse(__func__, "devices are opened by serial number");
    for (UsbDevice* device : Computer::current().pluggedDevices<UsbDevice>()) {
        if (device->serialText != serial)
            continue;
        // issue() takes the computer's mutex under this one. Keep to that order: code that holds
        // the computer's mutex must not lock a device, or two threads could block each other.
        const std::lock_guard lock{device->mutex};
        // A mark from an earlier plugging does not count: opened on 0 and replugged to 2, the box
        // can be opened again though the old handle was not closed.
        if (device->openOn == device->connection())
            return kNotOpened;
        device->openOn = device->connection();
        ++device->timesOpened;
        *handle = Computer::current().issue(std::make_shared<Connection>(*device));
        return kOk;
    }
    return kNotFound;
}

Status FT_Close(void* handle)
{
    return giveBack<Connection>(__func__, handle, [](Connection& connection) {
        const std::lock_guard lock{connection.device.mutex};
        // After a replug the box may already be open through a newer handle, whose mark an old
        // handle must not clear.
        if (connection.device.openOn != connection.number)
            return kOk;
        connection.device.openOn.reset();
        return connection.pipe().hasListener() ? misuse("FT_Close", "reads are under way") : kOk;
    });
}

// Carries out the whole request before returning, and leaves the reply for FT_ReadPipe. A write
// cut short reports one byte less, say 15 of 16, and queues no reply; further writes are refused
// until FT_FlushPipe clears the request pipe.
Status FT_WritePipe(void* handle, std::uint8_t pipe, const std::uint8_t* data, std::uint32_t length,
                    std::uint32_t* transferred, void* record)
{
    if (pipe != kRequestPipe || record)
        return misuse(__func__, "only plain writes to the request pipe");
    return transfer(__func__, handle, [&](Connection& connection, bool shorten) {
        if (connection.requestIsIncomplete)
            return misuse("FT_WritePipe", "the pipe still holds half a request");
        *transferred = shorten ? length - 1 : length;
        connection.requestIsIncomplete = shorten;
        if (!shorten)
            connection.replies.push_back(connection.device.answer({data, length}));
        return kOk;
    });
}

Status FT_ReadPipe(void* handle, std::uint8_t pipe, std::uint8_t* data, std::uint32_t length,
                   std::uint32_t* transferred, void* record)
{
    if (pipe == kStreamPipe)
        return queueStreamRead(handle, data, length, record);
    if (pipe != kReplyPipe || record)
        return misuse(__func__, "only plain reads from the reply pipe");
    // A missing reply is a time-out at once, without waiting, for only writes queue replies. When
    // cut short, a reply of 40 bytes arrives with 39, and one of 24 with 15.
    return transfer(__func__, handle, [&](Connection& connection, bool shorten) {
        if (connection.replies.empty())
            return kTimeout;
        ByteString reply = std::move(connection.replies.front());
        // The reply leaves the queue before its size is checked, so one that does not fit is lost.
        connection.replies.pop_front();
        if (reply.size() > length)
            return misuse("FT_ReadPipe", "no room for the reply");
        // A block loses its last byte only, so that its header is still sound.
        if (shorten)
            reply.resize(reply.size() > 24 ? reply.size() - 1 : kShortenedBytes);
        std::ranges::copy(reply, data);
        *transferred = static_cast<std::uint32_t>(reply.size());
        return kOk;
    });
}

Status FT_GetOverlappedResult(void* handle, void* record, std::uint32_t* transferred, int wait)
{
    Faults::markStreamThread();
    std::uint32_t length = 0;
    // The device's mutex is not taken here, since awaitRead() may lock it to produce packets.
    const Status status = withObject<Connection>(__func__, handle, [&](Connection& connection) {
        if (!wait || !connection.pipe().isQueued(record))
            return misuse("FT_GetOverlappedResult", "must wait, for a read that is under way");
        length = connection.streamSize;
        return awaitStreamRead(connection, record, *transferred);
    });
    // Faults are counted only after the wait, so a call that is made to fail may still have used
    // up its read. With a size of 4096 and an excess of 1, an overcount reports 4097 bytes.
    const Faults::Fate fate = faults().onCall(__func__);
    if (fate.effect == Faults::Effect::fail)
        return Faults::kStatus;
    if (fate.effect == Faults::Effect::overcount && (status == kOk || status == kTimeout))
        *transferred = length + fate.excess;
    return status;
}

Status FT_SetStreamPipe(void* handle, int allOut, int allIn, std::uint8_t pipe, std::uint32_t size)
{
    return setStreamSize(__func__, handle, allOut || allIn, pipe, size);
}

Status FT_ClearStreamPipe(void* handle, int allOut, int allIn, std::uint8_t pipe)
{
    return setStreamSize(__func__, handle, allOut || allIn, pipe, 0);
}

Status FT_FlushPipe(void* handle, std::uint8_t pipe)
{
    return transfer(__func__, handle, [&](Connection& connection, bool /*shorten*/) {
        if (pipe == kReplyPipe)
            connection.replies.clear();
        else if (pipe == kRequestPipe)
            connection.requestIsIncomplete = false;
        else
            return misuse("FT_FlushPipe", "not a pipe of the register protocol");
        return kOk;
    });
}

Status FT_AbortPipe(void* handle, std::uint8_t pipe)
{
    if (pipe != kStreamPipe)
        return misuse(__func__, "not the stream pipe");
    // Neither a fault nor an unplugged box prevents the cancelling: it comes before the look at
    // the connection.
    return withObject<Connection>(__func__, handle, [](Connection& connection) {
        connection.pipe().cancelReads();
        return connection.isAlive() ? kOk : kNotConnected;
    });
}

Status FT_InitializeOverlapped(void* handle, void* record)
{
    return callDevice(__func__, handle, [&](Connection&) {
        const void* issued = Computer::current().issue(std::make_shared<Record>());
        std::memcpy(record, &issued, sizeof issued);
        return kOk;
    });
}

Status FT_ReleaseOverlapped(void* handle, void* record)
{
    constexpr std::string_view kFunction = "FT_ReleaseOverlapped";
    // Works on a dead connection too, so that a host can clean up after an unplug. The record must
    // be idle, because a queued read is still known by its address.
    return withObject<Connection>(kFunction, handle, [&](Connection& connection) {
        if (!Computer::current().find<Record>(handleIn(record), kFunction) ||
            connection.pipe().isQueued(record))
            return misuse(kFunction, "not an idle record");
        Computer::current().revoke(handleIn(record));
        return kOk;
    });
}

Status FT_SetPipeTimeout(void* handle, std::uint8_t pipe, std::uint32_t milliseconds)
{
    if (pipe != kStreamPipe)
        return misuse(__func__, "not the stream pipe");
    // queueStreamRead() hands this value over with each read, so it has to be set before the reads
    // that need it.
    return callDevice(__func__, handle, [&](Connection& connection) {
        connection.streamTimeout = std::chrono::milliseconds{milliseconds};
        return kOk;
    });
}

Status FT_SetSuspendTimeout(void* handle, std::uint32_t timeout)
{
    if (timeout != 0)
        return misuse(__func__, "the box must never be suspended");
    return callDevice(__func__, handle, [](Connection&) { return kOk; });
}

} // namespace sim
