#pragma once

#include "core/log.h"

#include <atomic>
#include <string>
#include <vector>

namespace Karvelonite {

/// A node of the device tree, and the owner of a handle.
///
/// Opening runs towards the root and closing towards the leaves, so an open node has open
/// ancestors. The links do not own: a class that creates children destroys them itself.
class krobject
{
public:
    explicit krobject(krobject* parent);
    krobject(const krobject&) = delete;
    krobject& operator=(const krobject&) = delete;
    /// Runs no hook of a derived class: what must be undone without a close is a member's job.
    virtual ~krobject();

    /// False if this object or an ancestor declined. Whatever fails, it is open or closed whole.
    bool open();

    /// False if it was not open. A hook that throws ends the walk, with its own object closed;
    /// the next call goes on from there.
    bool close();

    /// Closes the whole subtree, whichever hooks throw.
    void closeRegardless() noexcept;

    /// May be asked from any thread.
    bool isOpen() const { return m_open; }

    kr_handle_t handle() const { return m_handle; }

    /// By default "class Karvelonite::" and the name of the object's class.
    virtual std::string GetName() const;

    /// The object behind an application's handle, as a `T`.
    template <typename T = krobject>
    static T& getObject(kr_handle_t handle)
    {
        if (T* object = dynamic_cast<T*>(&anyObject(handle)))
            return *object;
        kGetObject.fail(OBJECT_MISMATCH,
                        "Illegal handle: handle associated with incorrect object type");
    }

protected:
    virtual bool OnOpen() { return true; }
    virtual void OnOpened() {}
    virtual void OnClose() {}

private:
    static constexpr Origin kGetObject{"krobject::getObject"};

    static krobject& anyObject(kr_handle_t handle);
    kr_handle_t allocatehandle();
    void closeChildren();

    kr_handle_t m_handle = nullptr;
    krobject* m_parent;
    std::atomic<bool> m_open = false;
    std::vector<krobject*> m_children;
};

/// An object that the application asked for, and so may destroy with destroyHandle().
class ApplicationObject : public krobject
{
public:
    using krobject::krobject;
};

} // namespace Karvelonite
