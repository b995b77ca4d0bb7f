/*
 * Exports the same device tree through handles instead of slot and port numbers. A caller starts
 * with kr_GetSlotHandle and walks down from station to port, headstage, flex and probe, each step
 * taking the parent's handle. objectOf turns a handle back into an object of the type that the
 * call needs.
 */
#include "api/packetcallback.h"
#include "api/walk.h"

namespace Karvelonite {
namespace {

// Without a type argument any krobject will do, which is enough for opening, closing and naming.
template <typename T = krobject>
T& objectOf(kr_handle_t handle)
{
    return krobject::getObject<T>(handle);
}

using IdentityStore = NonVolatileStore<HardwareID>;

} // namespace

KR_ErrorCode destroyHandle(kr_handle_t* handle)
{
    // A null pointer or an empty handle counts as already destroyed, so a second call with the
    // same variable does nothing.
    if (!handle || !*handle)
        return SUCCESS;
    return guarded([&] {
        // Asks for an ApplicationObject, not just any krobject, before deleting. The handle is
        // cleared only afterwards, so a failed lookup leaves it unchanged.
        delete &objectOf<ApplicationObject>(*handle);
        *handle = nullptr;
    });
}

KR_ErrorCode kr_Open(kr_handle_t object)
{
    return guarded([&] { objectOf(object).open(); });
}

KR_ErrorCode kr_Close(kr_handle_t object)
{
    return guarded([&] { objectOf(object).close(); });
}

KR_ErrorCode kr_GetSlotHandle(int slot, kr_handle_t* handle)
{
    return answered(handle, [&] { return basestationAt(slot).handle(); });
}

KR_ErrorCode kr_GetPort(kr_handle_t parent, int port, kr_handle_t* handle)
{
    // The parent must be a basestation. The port is converted by indexOf before getPort sees it.
    return answered(handle,
                    [&] { return objectOf<basestation>(parent).getPort(indexOf(port)).handle(); });
}

KR_ErrorCode kr_GetHeadStage(kr_handle_t parent, int /*ignored*/, kr_handle_t* handle)
{
    // A port has a single headstage, so the number is not looked at.
    return answered(handle, [&] { return objectOf<bscport>(parent).getHeadStage().handle(); });
}

KR_ErrorCode kr_GetFlex(kr_handle_t parent, int dockIndex, kr_handle_t* handle)
{
    // `dockIndex` is passed on as it is, without the indexOf that kr_GetPort applies to its port.
    return answered(handle,
                    [&] { return objectOf<headstage>(parent).getFlex(dockIndex).handle(); });
}

KR_ErrorCode kr_GetProbe(kr_handle_t parent, int /*ignored*/, kr_handle_t* handle)
{
    return answered(handle, [&] { return objectOf<flex>(parent).getProbe().handle(); });
}

KR_ErrorCode kr_GetObjectName(kr_handle_t object, char* buffer, std::size_t size)
{
    return guarded([&] { deliverName(objectOf(object), buffer, size); });
}

KR_ErrorCode kr_GetHardwareID(kr_handle_t object, HardwareID* id)
{
    return guarded([&] {
        // The lookup comes before the null check, so a handle without an identity store is
        // reported even when `id` is null. The record itself is loaded only if it is wanted.
        auto& store = objectOf<IdentityStore>(object);
        if (id)
            *id = store.Load();
    });
}

KR_ErrorCode kr_StoreHardwareID(kr_handle_t object, const HardwareID& id)
{
    return guarded([&] { objectOf<IdentityStore>(object).Store(id); });
}

KR_ErrorCode kr_CreateCallback(kr_handle_t* handle, kr_handle_t station,
                               kr_packetcallback_t callback, const void* user)
{
    return guarded([&] {
        // Here `station` is the source of packets, and `handle` receives the new callback object,
        // which destroyHandle can take.
        createPacketCallback(objectOf<basestation>(station), std::nullopt, handle, callback, user);
    });
}

} // namespace Karvelonite
