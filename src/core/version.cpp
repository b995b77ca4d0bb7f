#include "core/version.h"

#include <ostream>

namespace Karvelonite {

std::ostream& operator<<(std::ostream& stream, const Version& version)
{
    return stream << 'v' << version.major << '.' << version.minor << '.' << version.build;
}

Version libraryVersion() noexcept
{
    return {KARVELON_VERSION};
}

std::string_view libraryVersionText() noexcept
{
    return KARVELON_VERSION_TEXT;
}

std::string_view libraryBuildTime() noexcept
{
    return KARVELON_BUILD_TIME;
}

} // namespace Karvelonite
