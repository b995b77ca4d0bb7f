#pragma once

#include "core/krobject.h"
#include "transport/consumer.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Karvelonite {

/// Receives a basestation's stream into a ring of buffers, and hands each filled one to its
/// consumers on the stream thread.
class krStreamProvider : public krobject
{
public:
    krStreamProvider() : krobject(nullptr) {}

    /// Only while stopped. Consumers are borrowed.
    void AddConsumer(RawConsumer& consumer);
    void RemoveConsumer(RawConsumer& consumer);

    /// Starts afresh with `count` buffers of `size` bytes, each followed by `extra` readable bytes.
    void start(int count, std::size_t size, std::size_t extra);

    /// Whether it returns or throws, the provider is stopped and delivers nothing any more.
    void stop();

    /// Stays true when a transfer error has ended the delivery.
    bool isStarted() const { return m_started; }

    /// What ended the delivery by itself since the last start, in the driver's terms: nothing
    /// while it delivers, or if it was only stopped on purpose. A stop keeps it; a start clears it.
    /// Once this is known, every buffer received before the end has been handed on.
    std::optional<std::string> failure() const;

    /// Ends the delivery. stop() calls it on a started provider only, and keeps the started flag.
    virtual void OnStop() = 0;

protected:
    virtual void OnStart(int count, std::size_t size, std::size_t extra) = 0;

    void deliver(const RawBuffer& buffer) const;
    /// For the stream thread, after its last delivery.
    void died(std::string cause);

private:
    bool m_started = false;
    std::vector<RawConsumer*> m_consumers;

    mutable std::mutex m_failureMutex;
    std::optional<std::string> m_failure;
};

} // namespace Karvelonite
