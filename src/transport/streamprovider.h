#pragma once

#include "core/krobject.h"
#include "transport/consumer.h"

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

protected:
    virtual void OnStart(int count, std::size_t size, std::size_t extra) = 0;
    virtual void OnStop() = 0;

    void deliver(const RawBuffer& buffer) const;

private:
    bool m_started = false;
    std::vector<RawConsumer*> m_consumers;
};

} // namespace Karvelonite
