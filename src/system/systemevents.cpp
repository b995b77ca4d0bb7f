#include "system/systemevents.h"

#include "system/krsystem.h"

namespace Karvelonite {

kr_systemeventcallbackObject::kr_systemeventcallbackObject(kr_systemeventcallback_t callback,
                                                           const void* user)
    : ApplicationObject(nullptr),
      m_callback(callback),
      m_user(user),
      m_registration(krsystem::instance().registerEventHandler(*this))
{}

kr_systemeventcallbackObject::~kr_systemeventcallbackObject()
{
    // A log callback on the thread that builds the system may have made this handler, and one on
    // another thread destroy it: the build, whose scan announces, is waited for.
    if (krsystem* const system = krsystem::builtInstance())
        system->unregisterEventHandler(m_registration);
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
