#pragma once

#include <string>
#include <typeinfo>

namespace Karvelonite::platform {

/// "class " and the qualified name of a class, whichever compiler built it.
std::string className(const std::type_info& type);

} // namespace Karvelonite::platform
