#pragma once

#include "core/krobject.h"

#include <cstdint>

namespace Karvelonite {

/// An application's handler of system events; registered for as long as it lives.
class kr_systemeventcallbackObject final : public ApplicationObject
{
public:
    /// `callback` may be null.
    kr_systemeventcallbackObject(kr_systemeventcallback_t callback, const void* user);
    ~kr_systemeventcallbackObject() override;

    /// The callback may destroy this object.
    void deliver(krsystemevent_t event, basestationID device) const noexcept;

private:
    kr_systemeventcallback_t m_callback;
    const void* m_user;
    const std::uint64_t m_registration;
};

} // namespace Karvelonite
