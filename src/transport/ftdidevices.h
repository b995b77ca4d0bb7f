#pragma once

#include "core/log.h"
#include "core/version.h"
#include "platform/d3xx.h"

#include <optional>
#include <string>
#include <vector>

namespace Karvelonite {

using platform::D3xx;

struct FtdiDevice
{
    std::string serialText;
    std::string description;
    int serialNumber; ///< the leading digits of the text; 0 if there are none, or too many
    bool superSpeed;
};

/// The driver library; null if it is missing, which is warned of once.
const D3xx* ftdiLibrary();

/// Why no box can be found, as "the USB platform has no driver: FTD3XX could not be loaded
/// (...)"; nothing while the library is there.
std::optional<std::string> missingUsbDriver();

/// Nothing without the library.
std::optional<Version> ftdiLibraryVersion();

/// The first 16 attached devices; none without the library. Fails with IO_ERROR when the driver
/// cannot tell, so that boxes at work are not taken for lost.
std::vector<FtdiDevice> listFtdiDevices();

/// The fields of a D3XX version word are binary-coded decimal.
Version decodeFtdiVersion(std::uint32_t word);

const char* FtStatusName(D3xx::Status status);

/// Fails with IO_ERROR unless `status` is success.
void checkUsb(D3xx::Status status, const Origin& origin = Origin{std::source_location::current()});

} // namespace Karvelonite
