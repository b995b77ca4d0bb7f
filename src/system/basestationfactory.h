#pragma once

#include "KarvelonAPI.h"

#include <compare>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Karvelonite {

class basestation;
class krsystem;

/// By platform, then by identifier.
inline std::strong_ordering operator<=>(const basestationID& a, const basestationID& b)
{
    return std::tie(a.platform, a.id) <=> std::tie(b.platform, b.id);
}

/// Prints a device as "PXI,3".
struct basestationIDFormatter
{
    basestationID id;
};

std::ostream& operator<<(std::ostream& stream, const basestationIDFormatter& device);

/// Finds the devices of one platform, and makes their drivers.
class basestationfactory
{
public:
    virtual ~basestationfactory() = default;

    /// Null if the device has no driver or a box cannot be opened: nothing to try again. Throws for
    /// a failure that the next scan, or a call to the device's slot, tries again.
    virtual std::unique_ptr<basestation> Activate(const basestationID& id) = 0;
    /// Lists the devices found in `list`, also when it then throws for one that it could not look
    /// at.
    virtual void Scan(std::vector<basestationID>& list, krsystem& system) = 0;
    virtual std::string getName() const = 0;
    /// Why the platform can find no device, as "the PXI platform has no driver: FpgaManager could
    /// not be loaded (...)"; nothing while its driver library is there.
    virtual std::optional<std::string> missingDriver() const = 0;
};

} // namespace Karvelonite
