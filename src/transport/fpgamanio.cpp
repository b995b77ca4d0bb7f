/*
 * Gives register access and a stream handle to a PCIe card through the FpgaManager driver. The
 * device object comes first, and the access and stream objects are attached to it. Register calls
 * and stream requests take the mutex, then restore a lost link if the transport still counts as
 * open, and only then use the objects. A failing register call ends in check(), which throws;
 * disconnect() returns its status instead, which suits cleanup.
 */
#include "transport/fpgamanio.h"

#include "core/text.h"
#include "platform/library.h"
#include "transport/fpgamanstream.h"

namespace Karvelonite {
namespace {

constexpr auto kOk = FpgaManager::kOk;

// Without its library no card is ever found: the user is warned once, with the reason.
const FpgaManager* fpgaManagerLibrary()
{
    if (const std::optional<std::string> missing =
            platform::withoutDriver("PXI", platform::fpgaManagerProblemOnce()))
        here().warning(*missing);
    return platform::fpgaManager();
}

std::uint32_t lengthOf(ConstBytes data)
{
    return static_cast<std::uint32_t>(data.size());
}

} // namespace

std::optional<std::string> fpgamanIO::missingDriver()
{
    return platform::withoutDriver("PXI", platform::fpgaManagerProblem());
}

std::shared_ptr<fpgamanIO> fpgamanIO::tryOpenDevice(int index)
{
    const FpgaManager* driver = fpgaManagerLibrary();
    if (!driver)
        return nullptr;
    std::shared_ptr<fpgamanIO> transport{new fpgamanIO{*driver, index}};
    // Creating the objects is enough to accept the card; nothing is opened yet, so m_connected
    // stays false. If the second step fails, releasing `transport` runs the destructor, which
    // deletes the device object.
    if (transport->createDevice() != kOk || transport->createAccess() != kOk)
        return nullptr;
    return transport;
}

fpgamanIO::fpgamanIO(const FpgaManager& driver, int index)
    : m_driver(driver), m_url("pcie://device=" + std::to_string(index))
{}

fpgamanIO::~fpgamanIO()
{
    tolerate<std::exception>([this] { close(); });
    // Objects made by tryOpenDevice() exist even if the transport was never opened, so they are
    // deleted here; null objects are skipped.
    disconnect();
}

void fpgamanIO::OnOpen()
{
    const std::lock_guard lock{m_mutex};
    connect();
}

void fpgamanIO::OnClose()
{
    // A stream that will not stop still ends when its object is deleted.
    if (m_provider)
        tolerate([this] { m_provider->stop(); });
    // Locked only after stop() has returned, because getStreamHandle() takes the same mutex.
    const std::lock_guard lock{m_mutex};
    check(disconnect());
}

void fpgamanIO::reset()
{
    // The transport counts as open throughout, so that a failure leaves it able to reconnect.
    if (!isOpen())
        return;
    // If OnClose() throws, OnOpen() is skipped, but disconnect() has by then dropped every object,
    // so the next register call rebuilds the link through ensureConnected().
    OnClose();
    OnOpen();
}

fpgamanIO::Status fpgamanIO::createDevice()
{
    Status status = FpgaManager::kNoStatus;
    m_device = m_driver.DeviceApi_CreateObj(m_url.c_str(), FpgaManager::kDeviceOption, &status);
    return FpgaManager::creationStatus(status, m_device);
}

fpgamanIO::Status fpgamanIO::createAccess()
{
    // An access object that the driver made but did not report is given back by disconnect().
    const Status reported = m_driver.MmAccessApi_Create(&m_access);
    if (const Status status = FpgaManager::creationStatus(reported, m_access); status != kOk)
        return status;
    return m_driver.DeviceApi_CreateMmAccess(m_device, m_access, FpgaManager::kAccessOption);
}

/// Leaves the link either connected, or without any object.
void fpgamanIO::connect()
{
    try {
        // Null after a disconnect. Following tryOpenDevice() the device and access objects already
        // exist, and only opening them remains.
        if (!m_device) {
            if (const Status status = createDevice(); status != kOk)
                Origin{"fpgamanIO", "OnOpen"}.fail(IO_ERROR, "FpgaManager IO error: ", status);
            check(createAccess());
        }
        check(m_driver.DeviceApi_Open(m_device));
        // Set before the access object is opened: should that fail, disconnect() must still close
        // the device.
        m_connected = true;
        check(m_driver.MmAccessApi_Open(m_access));
    } catch (...) {
        disconnect();
        throw;
    }
}

/// Gives up every object whatever fails, and returns the first failure.
fpgamanIO::Status fpgamanIO::disconnect()
{
    Status result = kOk;
    const auto note = [&](Status status) { result = result != kOk ? result : status; };
    const auto dispose = [&](Object& object, auto close, auto destroy) {
        if (!object)
            return;
        if (m_connected)
            note(close(object, FpgaManager::kCloseOption));
        note(destroy(&object));
        object = nullptr;
    };
    // The device goes last, since the other two were attached to it. m_connected is cleared
    // afterwards, because dispose reads it to decide on closing.
    dispose(m_access, m_driver.MmAccessApi_Close, m_driver.MmAccessApi_Delete);
    dispose(m_stream, m_driver.StreamApi_Close, m_driver.StreamApi_Delete);
    dispose(m_device, m_driver.DeviceApi_Close, m_driver.DeviceApi_Delete);
    m_connected = false;
    return result;
}

void fpgamanIO::ensureConnected()
{
    if (!isOpen())
        fail(IO_ERROR, "[", m_url, "] is not open");
    if (!m_connected)
        connect();
}

void fpgamanIO::Write(std::uint32_t address, ConstBytes data, Addressing addressing)
{
    const std::lock_guard lock{m_mutex};
    ensureConnected();
    check(m_driver.MmAccessApi_Write(m_access, data.data(), lengthOf(data), address, false,
                                     addressing == Addressing::fifo, nullptr));
}

void fpgamanIO::Read(std::uint32_t address, Bytes data, Addressing addressing)
{
    const std::lock_guard lock{m_mutex};
    ensureConnected();
    // Cleared so that a failed driver read does not leave the caller's old bytes looking like
    // fresh data.
    std::ranges::fill(data, 0);
    check(m_driver.MmAccessApi_Read(m_access, data.data(), lengthOf(data), address, false,
                                    addressing == Addressing::fifo, nullptr));
}

std::uint32_t fpgamanIO::Read(std::uint32_t address)
{
    const std::lock_guard lock{m_mutex};
    ensureConnected();
    std::uint32_t value = 0;
    check(m_driver.MmAccessApi_Read(m_access, &value, sizeof value, address, true, true, nullptr));
    return value;
}

std::shared_ptr<krStreamProvider> fpgamanIO::getStreamProvider()
{
    if (!m_provider)
        m_provider = std::make_unique<fpgamanStream>(m_driver, *this);
    // This pointer shares ownership of the transport but points at the provider, so whoever holds
    // the stream keeps the transport alive.
    return {shared_from_this(), m_provider.get()};
}

FpgaManager::Object fpgamanIO::getStreamHandle()
{
    const std::lock_guard lock{m_mutex};
    ensureConnected();
    // The handle lasts until disconnect() deletes it; after a reset() the next call makes a new
    // one.
    if (m_stream)
        return m_stream;

    Object stream = nullptr;
    const Status reported = m_driver.StreamApi_Create(&stream);
    Status status = FpgaManager::creationStatus(reported, stream);
    constexpr int kOption = FpgaManager::kStreamOption;
    if (status == kOk)
        status =
            m_driver.DeviceApi_CreateStream(m_device, stream, kOption, kOption, kOption, kOption);
    // Whatever failed, a stream object that the driver made is ours to give back.
    if (status != kOk && stream)
        m_driver.StreamApi_Delete(&stream);
    check(status);
    return m_stream = stream;
}

void fpgamanIO::check(Status status) const
{
    if (status == kOk)
        return;
    // Needed only for the log text. If it cannot be made, nothing is logged here, and the caller
    // still gets IO_ERROR.
    Object system = nullptr;
    if (m_driver.SystemApi_Create(&system) == kOk) {
        constexpr Origin kCheck{"check"};
        char buffer[512] = {};
        char* text = buffer;
        if (m_driver.SystemApi_GetErrorMessage(system, status, &text) == kOk)
            kCheck.error("FpgaManager IO error: ", fieldText(buffer));
        else
            kCheck.error("FpgaManager IO error");
        m_driver.SystemApi_Delete(&system);
    }
    throw kr_exception{IO_ERROR};
}

} // namespace Karvelonite
