#include "platform/library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace Karvelonite::platform {

#ifdef _WIN32

Library::Library(const std::string& name) : m_handle(LoadLibraryA((name + ".dll").c_str())) {}

Library::AnyFunction Library::find(const char* name, unsigned ordinal) const
{
    const char* key = ordinal ? MAKEINTRESOURCEA(ordinal) : name;
    return reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(m_handle), key));
}

#else

Library::Library(const std::string& name)
    : m_handle(dlopen(("lib" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL))
{}

Library::AnyFunction Library::find(const char* name, unsigned /*ordinal*/) const
{
    return reinterpret_cast<AnyFunction>(dlsym(m_handle, name));
}

#endif

} // namespace Karvelonite::platform
