/*
 * Gives a type's readable name, demangled where the C++ ABI header exists.
 */
#include "platform/typename.h"

#if __has_include(<cxxabi.h>)
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#endif

namespace Karvelonite::platform {

std::string className(const std::type_info& type)
{
#if __has_include(<cxxabi.h>)
    // The demangled text comes from malloc, hence std::free; on failure it is null and the raw
    // name serves.
    const std::unique_ptr<char, void (*)(void*)> name{
        abi::__cxa_demangle(type.name(), nullptr, nullptr, nullptr), std::free};
    return std::string{"class "} + (name ? name.get() : type.name());
#else
    return type.name();
#endif
}

} // namespace Karvelonite::platform
