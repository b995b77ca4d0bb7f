#pragma once

#include "core/krobject.h"
#include "transport/streamprocessor.h"

#include <memory>
#include <optional>

namespace Karvelonite {

/// An application's packet callback. It shares the processor, and so may outlive its basestation.
class kr_streamcallback final : public ApplicationObject, public PacketConsumer
{
public:
    /// Without a `source`, it receives the packets of all.
    kr_streamcallback(krobject& parent, std::shared_ptr<StreamProcessor> processor,
                      kr_packetcallback_t callback, const void* user,
                      std::optional<std::uint8_t> source = std::nullopt);

    void OnData(const kr_packet_t& packet) override;
    void reset() override {}

private:
    kr_packetcallback_t m_callback;
    const void* m_user;
    bool m_hasThrown = false;
    std::shared_ptr<StreamProcessor> m_processor;
    StreamBinding m_binding;
};

} // namespace Karvelonite
