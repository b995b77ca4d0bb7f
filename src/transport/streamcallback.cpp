/*
 * Passes packets from the stream to an application's function, from construction until the
 * binding's destructor takes it out of the processor.
 */
#include "transport/streamcallback.h"

#include "core/applicationcallback.h"

#include <utility>

namespace Karvelonite {

// The binding uses the member because the parameter has been moved from, so m_processor must stay
// declared before it.
kr_streamcallback::kr_streamcallback(krobject& parent, std::shared_ptr<StreamProcessor> processor,
                                     kr_packetcallback_t callback, const void* user,
                                     std::optional<std::uint8_t> source)
    : ApplicationObject(&parent),
      m_callback(callback),
      m_user(user),
      m_processor(std::move(processor)),
      m_binding(*m_processor, *this)
{
    if (source)
        m_binding.add(*source);
    else
        m_binding.addAll();
}

void kr_streamcallback::OnData(const kr_packet_t& packet)
{
    // An exception let through would abandon the rest of the buffer being parsed.
    try {
        const InApplicationCallback inCallback;
        m_callback(packet, m_user);
    } catch (...) {
        // A line for every packet would hold up the stream for all other consumers.
        if (!std::exchange(m_hasThrown, true))
            here().error("A packet callback threw an exception; further ones are not reported");
    }
}

} // namespace Karvelonite
