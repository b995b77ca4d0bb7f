#include "core/krobject.h"

#include "core/handletable.h"
#include "core/scopeexit.h"
#include "platform/typename.h"

#include <algorithm>

namespace Karvelonite {

krobject::krobject(krobject* parent) : m_parent(parent)
{
    // With room made first, nothing can fail once the handle is taken.
    if (parent)
        parent->m_children.reserve(parent->m_children.size() + 1);
    m_handle = allocatehandle();
    if (parent)
        parent->m_children.push_back(this);
}

krobject::~krobject()
{
    closeRegardless();
    for (krobject* child : m_children)
        child->m_parent = nullptr;
    if (m_parent)
        std::erase(m_parent->m_children, this);
    HandleTable::instance().release(m_handle);
}

bool krobject::open()
{
    if (m_open)
        return true;
    if ((m_parent && !m_parent->open()) || !OnOpen())
        return false;

    m_open = true;
    // Left open, the next attempt would report success for a device that is half set up.
    const ScopeFailure undo{[this] { closeRegardless(); }};
    OnOpened();
    return true;
}

bool krobject::close()
{
    if (!m_open)
        return false;
    closeChildren();
    // Paired ports close each other, so a child's hook may have closed this object already.
    if (m_open.exchange(false))
        OnClose();
    return true;
}

void krobject::closeChildren()
{
    // A hook may destroy any of the children, so the list is searched anew after each.
    const auto nextOpen = [this] { return std::ranges::find_if(m_children, &krobject::isOpen); };
    for (auto child = nextOpen(); child != m_children.end(); child = nextOpen())
        (*child)->close();
}

void krobject::closeRegardless() noexcept
{
    // Every failed walk has closed the object whose hook threw, so this comes to an end.
    while (m_open) {
        try {
            close();
        } catch (...) { // NOLINT(bugprone-empty-catch): logged where it was detected
        }
    }
}

std::string krobject::GetName() const
{
    return platform::className(typeid(*this));
}

krobject& krobject::anyObject(kr_handle_t handle)
{
    krobject* const object = HandleTable::instance().find(handle);
    if (!object)
        kGetObject.fail(ILLEGAL_HANDLE, "Illegal handle");
    return *object;
}

kr_handle_t krobject::allocatehandle()
{
    kr_handle_t handle = HandleTable::instance().allocate(*this);
    if (!handle)
        fail(FAILED, "krobject handle table overflow");
    return handle;
}

} // namespace Karvelonite
