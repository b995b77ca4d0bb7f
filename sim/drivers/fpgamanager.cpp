/*
 * Simulates the C interface of a PCIe FPGA driver, whose callers hold opaque handles to shared
 * objects. A device object stands for a plugged card; register accesses and streams are bound to
 * it and can be opened only while it is open. A register access or a receive first checks the
 * channel's flag, the device's flag and the connection. An open stream runs a completion thread,
 * which takes finished reads from the card and calls back the transfers that receive() queued.
 * Planned faults are consulted when an object is created and when a transfer completes.
 */
#include "sim/drivers/calls.h"

#include <cstdio>
#include <thread>
#include <utility>

namespace sim {
namespace {

constexpr std::size_t kErrorTextRoom = 512;
/// Of a transfer that its stream's close gave up.
constexpr Status kCancelled = 0x2A;

enum TransferState : std::uint32_t
{
    // TransferApi_GetStatus hands these out as plain numbers, from 0 for idle to 3 for cancelled,
    // so their order is part of the interface.
    idle,
    queued,
    completed,
    cancelled,
};

struct System final : DriverObject
{};

/// A device object.
struct Link final : DriverObject
{
    explicit Link(PciDevice& card) : device(card), connection(card.connection()) {}

    // The connection value is noted once, when the object is made. While the card's value differs
    // from it, opening and access give kNotConnected, and reopening does not renew it: that takes
    // a new device object.
    bool isAlive() const { return device.connection() == connection; }

    // Borrowed, so the card must outlive the device objects made for it.
    PciDevice& device;
    const unsigned connection;
    std::atomic<bool> isOpen = false;
};

/// An object that works through a device object.
struct Channel : DriverObject
{
    Status open(std::string_view function)
    {
        if (!link || !link->isOpen || isOpen)
            return misuse(function, "needs an open device, and must not be open itself");
        isOpen = link->isAlive();
        return isOpen ? kOk : kNotConnected;
    }

    // The device's flag is read on each use, so closing the device stops its channels although
    // their own flags stay set. Such a channel must be closed itself before open() accepts it
    // again.
    Status readiness(std::string_view function) const
    {
        if (!isOpen || !link->isOpen)
            return misuse(function, "not open");
        return link->isAlive() ? kOk : kNotConnected;
    }

    // Shared, so the device object lives on for its channels even after its own handle is given
    // back.
    std::shared_ptr<Link> link;
    std::atomic<bool> isOpen = false;
};

struct Access final : Channel
{};

struct Transfer final : DriverObject
{
    // The completion thread reads the callback and context without a lock, so they must be set
    // before the transfer is queued.
    Completed callback = nullptr;
    void* context = nullptr;
    std::atomic<TransferState> state = idle;
};

/// Has a completion thread for as long as it is open.
class Stream final : public Channel
{
public:
    // Destroying a std::thread that is still joinable ends the program, so the thread must be
    // joined first.
    ~Stream() override { close(); }

    Status open()
    {
        const Status status = Channel::open("StreamApi_Open");
        if (status == kOk) {
            // Reset before the thread starts, as an earlier close leaves it true and the new
            // thread would stop at once.
            m_closing = false;
            m_thread = std::thread{[this] { completeTransfers(); }};
        }
        return status;
    }

    // Must not be called from a transfer's callback, which runs on the very thread that is joined
    // here. Closing a stream that was never opened, or closing it twice, does no harm and gives
    // kOk.
    Status close()
    {
        if (m_thread.joinable()) {
            m_closing = true;
            m_thread.join();
        }
        // These are the transfers that were given up without a callback. Setting them to idle lets
        // them be queued again or deleted, which is refused while they count as queued.
        for (const auto& [token, transfer] : std::exchange(m_queued, {}))
            transfer->state = idle;
        isOpen = false;
        return kOk;
    }

    Status receive(std::uint8_t* buffer, std::uint32_t size, std::shared_ptr<Transfer> transfer)
    {
        if (const Status status = readiness("StreamApi_Receive"); status != kOk)
            return status;
        // The callback is checked first, so a transfer without one keeps its state. The exchange
        // then claims the transfer in one step: if two calls race for it, one goes on and the
        // other sees it queued. A completed or cancelled transfer may be queued again.
        if (!transfer || !transfer->callback || transfer->state.exchange(queued) == queued)
            return misuse("StreamApi_Receive", "needs an idle transfer with a callback");
        if (m_closing)
            return misuse("StreamApi_Receive", "the stream is being closed");
        const std::lock_guard lock{m_mutex};
        // The entry must be there before the pipe learns of the read, because complete() looks it
        // up by token and relies on finding it. It also keeps the transfer alive while the pipe
        // holds only a raw pointer. The buffer stays the caller's, and must remain valid until the
        // read completes or the stream is closed.
        m_queued[transfer.get()] = transfer;
        pipe().queue({buffer, size, transfer.get()});
        return kOk;
    }

private:
    StreamPipe& pipe() const { return link->device.stream.pipe(); }

    void completeTransfers()
    {
        // Comes before the first callback, so that driver calls made from callbacks on this thread
        // are left out of the fault counts.
        Faults::markStreamThread();
        while (!m_closing) {
            if (const auto completion = link->device.awaitRead()) {
                // The planned fault is asked first, so a read that was not filled also uses up a
                // step of a "transfer" countdown. The state becomes completed in either case; only
                // the status passed to the callback tells success from failure.
                const bool isFilled =
                    completion->outcome == StreamPipe::Completion::Outcome::filled;
                complete(completion->read.token,
                         faults().fails("transfer") ? Faults::kStatus
                         : isFilled                 ? kOk
                                                    : kNotConnected,
                         completed);
                pipe().finish();
            }
        }
        // The close gives up what is still queued, once the engine's copy under way is done.
        const std::vector<StreamPipe::Read> given = pipe().cancelReads();
        // Without this option the cancelled transfers stay in m_queued, and close() sets them to
        // idle after the join.
        if (faults().callsBackCancelledTransfers())
            for (const StreamPipe::Read& read : given) {
                complete(read.token, kCancelled, cancelled);
                faults().onCancelledTransferCalledBack();
            }
    }

    void complete(void* token, Status status, TransferState state)
    {
        // The lock is dropped before the callback, which may call receive() and take the same
        // mutex. The state is changed before it too, so the callback can queue this transfer again
        // or delete it; the local pointer keeps the object alive until the callback returns.
        std::unique_lock lock{m_mutex};
        const std::shared_ptr<Transfer> transfer = m_queued.extract(token).mapped();
        lock.unlock();
        transfer->state = state;
        transfer->callback(status, nullptr, transfer->context, nullptr);
    }

    std::thread m_thread;
    std::atomic<bool> m_closing = false;
    std::mutex m_mutex;
    std::map<void*, std::shared_ptr<Transfer>> m_queued;
};

/// For a call that returns an object and reports its status through an output: `make` sets the
/// status and gives the object of a call that goes ahead. A planned fault may spoil either half.
template <typename Make>
void* createObject(std::string_view function, Status* status, Make&& make)
{
    // Takes the status that createWithoutStatus withholds, so the caller's output stays untouched
    // while the object is made as usual.
    Status unreported = kOk;
    switch (faults().onCall(function).effect) {
    case Faults::Effect::fail: *status = Faults::kStatus; return nullptr;
    case Faults::Effect::failWithoutStatus: return nullptr;
    case Faults::Effect::succeedWithoutObject: *status = kOk; return nullptr;
    case Faults::Effect::createWithoutStatus: return make(&unreported);
    default: return make(status);
    }
}

/// For a call that returns its status and gives its object through an output, which a failure
/// leaves as it was. A planned fault may spoil either half: success without an object, or an
/// object behind a failure.
template <typename Kind>
Status create(std::string_view function, void** handle)
{
    // Writes the caller's output only when run, which is how the cases without it leave the output
    // as it was.
    const auto issue = [handle] { *handle = Computer::current().issue(std::make_shared<Kind>()); };
    switch (faults().onCall(function).effect) {
    case Faults::Effect::fail:
    case Faults::Effect::failWithoutStatus: return Faults::kStatus;
    case Faults::Effect::succeedWithoutObject: return kOk;
    // The object exists despite the failure, and the caller has to delete it.
    case Faults::Effect::createWithoutStatus: issue(); return Faults::kStatus;
    default: issue(); return kOk;
    }
}

template <typename Kind>
Status destroy(std::string_view function, void** handle)
{
    // The caller's handle is nulled before the outcome is known, so it is null after a failed
    // delete too.
    return giveBack<Kind>(function, std::exchange(*handle, nullptr), [](Kind&) { return kOk; });
}

template <typename Kind>
Status bind(std::string_view function, void* device, void* channel, bool optionsAreRight)
{
    if (!optionsAreRight)
        return misuse(function, "wrong options");
    return call<Kind>(function, channel, [&](Kind& object) {
        object.link = Computer::current().find<Link>(device, function);
        return object.link ? kOk : kInvalidHandle;
    });
}

template <typename Kind, typename Work>
Status close(std::string_view function, void* handle, int option, Work&& work)
{
    return option == 1 ? call<Kind>(function, handle, work) : misuse(function, "wrong option");
}

// Only clears the flag, so closing something that is not open also gives kOk.
template <typename Kind>
Status markClosed(Kind& object)
{
    object.isOpen = false;
    return kOk;
}

// The work runs only after the options, the handle, the channel and the card have passed their
// checks, so a refused read leaves the caller's data as it was. The device's mutex is held
// throughout, so two register accesses to one card do not interleave.
template <typename Work>
Status accessRegisters(std::string_view function, void* handle, bool optionsAreRight, Work&& work)
{
    if (!optionsAreRight)
        return misuse(function, "wrong options");
    return call<Access>(function, handle, [&](Access& access) {
        if (const Status status = access.readiness(function); status != kOk)
            return status;
        PciDevice& device = access.link->device;
        const std::lock_guard lock{device.mutex};
        if (!device.responds())
            return kNotConnected;
        work(device.registers);
        return kOk;
    });
}

} // namespace

Status SystemApi_Create(void** system)
{
    return create<System>(__func__, system);
}

Status SystemApi_Delete(void** system)
{
    return destroy<System>(__func__, system);
}

Status SystemApi_GetErrorMessage(void* system, Status status, char** text)
{
    return call<System>(__func__, system, [&](System&) {
        // The text is written into the caller's buffer, to which *text must already point and
        // which needs room for 512 bytes. Longer text would be cut, not overrun.
        std::snprintf(*text, kErrorTextRoom, "simulated error %u", status);
        return kOk;
    });
}

void* DeviceApi_CreateObj(const char* url, int option, Status* status)
{
    // Checked ahead of createObject(), so a call with a wrong option neither counts nor uses up a
    // planned fault.
    if (option != 2) {
        *status = misuse(__func__, "wrong option");
        return nullptr;
    }
    return createObject(__func__, status, [url](Status* found) -> void* {
        *found = kNotFound;
        for (PciDevice* device : Computer::current().pluggedDevices<PciDevice>()) {
            if (url == "pcie://device=" + std::to_string(device->index)) {
                *found = kOk;
                return Computer::current().issue(std::make_shared<Link>(*device));
            }
        }
        return nullptr;
    });
}

Status DeviceApi_Open(void* device)
{
    return call<Link>(__func__, device, [](Link& link) {
        if (!link.isAlive())
            return kNotConnected;
        // Tests and sets in one step, so only one of two simultaneous opens succeeds and is
        // counted.
        if (link.isOpen.exchange(true))
            return misuse("DeviceApi_Open", "already open");
        const std::lock_guard lock{link.device.mutex};
        ++link.device.timesOpened;
        return kOk;
    });
}

Status DeviceApi_Close(void* device, int option)
{
    return close<Link>(__func__, device, option, markClosed<Link>);
}

Status DeviceApi_Delete(void** device)
{
    return destroy<Link>(__func__, device);
}

Status DeviceApi_CreateMmAccess(void* device, void* access, int option)
{
    return bind<Access>(__func__, device, access, option == 0);
}

Status DeviceApi_CreateStream(void* device, void* stream, int a, int b, int c, int d)
{
    return bind<Stream>(__func__, device, stream, a == 1 && b == 1 && c == 1 && d == 1);
}

Status MmAccessApi_Create(void** access)
{
    return create<Access>(__func__, access);
}

Status MmAccessApi_Delete(void** access)
{
    return destroy<Access>(__func__, access);
}

Status MmAccessApi_Open(void* access)
{
    return call<Access>(__func__, access,
                        [](Access& object) { return object.open("MmAccessApi_Open"); });
}

Status MmAccessApi_Close(void* access, int option)
{
    return close<Access>(__func__, access, option, markClosed<Access>);
}

Status MmAccessApi_Read(void* access, void* data, std::uint32_t length, std::uint32_t address,
                        int singleWord, int sameAddress, void* transfer)
{
    // Completion through a transfer object is not supported. A single-word read must be of 4 bytes
    // at a fixed address: a length of 8 is refused with singleWord set, but accepted without it.
    const bool optionsAreRight = !transfer && (!singleWord || (sameAddress && length == 4));
    return accessRegisters(__func__, access, optionsAreRight, [&](RegisterMap& registers) {
        registers.readBytes(address, {static_cast<std::uint8_t*>(data), length}, sameAddress);
    });
}

Status MmAccessApi_Write(void* access, const void* data, std::uint32_t length,
                         std::uint32_t address, int singleWord, int sameAddress, void* transfer)
{
    return accessRegisters(__func__, access, !transfer && !singleWord, [&](RegisterMap& registers) {
        registers.writeBytes(address, {static_cast<const std::uint8_t*>(data), length},
                             sameAddress);
    });
}

Status StreamApi_Create(void** stream)
{
    return create<Stream>(__func__, stream);
}

Status StreamApi_Delete(void** stream)
{
    // It closes while its handle is still good, which a running callback may need.
    return giveBack<Stream>(__func__, std::exchange(*stream, nullptr), std::mem_fn(&Stream::close));
}

Status StreamApi_Open(void* stream)
{
    return call<Stream>(__func__, stream, std::mem_fn(&Stream::open));
}

Status StreamApi_Close(void* stream, int option)
{
    return close<Stream>(__func__, stream, option, std::mem_fn(&Stream::close));
}

Status StreamApi_Receive(void* stream, void* buffer, std::uint32_t size, void* transfer)
{
    return call<Stream>(__func__, stream, [&](Stream& object) {
        // If no transfer is found for the handle, receive() gets a null pointer and reports
        // misuse.
        return object.receive(static_cast<std::uint8_t*>(buffer), size,
                              Computer::current().find<Transfer>(transfer, "StreamApi_Receive"));
    });
}

void* TransferApi_CreateObj(Status* status)
{
    return createObject(__func__, status, [](Status* created) {
        *created = kOk;
        return Computer::current().issue(std::make_shared<Transfer>());
    });
}

Status TransferApi_Delete(void** transfer)
{
    return giveBack<Transfer>(__func__, std::exchange(*transfer, nullptr), [](Transfer& object) {
        // Refused only while the pipe may still use the transfer. Inside its own callback the
        // state has already moved on, so deletion is accepted there.
        return object.state == queued ? misuse("TransferApi_Delete", "still queued") : kOk;
    });
}

Status TransferApi_SetCallback(void* transfer, Completed callback, void* context)
{
    return call<Transfer>(__func__, transfer, [&](Transfer& object) {
        object.callback = callback;
        object.context = context;
        return kOk;
    });
}

Status TransferApi_GetStatus(void* transfer, std::uint32_t* state)
{
    return call<Transfer>(__func__, transfer, [&](Transfer& object) {
        *state = object.state;
        return kOk;
    });
}

} // namespace sim
