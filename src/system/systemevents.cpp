#include "system/systemevents.h"

#include "system/krsystem.h"

namespace Karvelonite {

kr_systemeventcallbackObject::kr_systemeventcallbackObject(kr_systemeventcallback_t callback,
                                                           const void* user)
    : ApplicationObject(nullptr), m_callback(callback), m_user(user)
{
    krsystem::instance().registerEventHandler(*this);
}

kr_systemeventcallbackObject::~kr_systemeventcallbackObject()
{
    if (krsystem* const system = krsystem::existingInstance())
        system->unregisterEventHandler(*this);
}

void kr_systemeventcallbackObject::deliver(krsystemevent_t event,
                                           basestationID device) const noexcept
{
    try {
        if (m_callback)
            m_callback(event, &device, m_user);
    } catch (...) {
        here().error("System event handler threw an exception");
    }
}

} // namespace Karvelonite
