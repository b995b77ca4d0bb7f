/*
 * Finds attached USB devices through the D3XX library and turns the driver's raw answers into
 * plain values: device records, decoded versions and status names. The functions that need the
 * library get it from ftdiLibrary and return nothing when it is missing, while a driver call
 * checked by checkUsb throws.
 */
#include "transport/ftdidevices.h"

#include "core/text.h"
#include "platform/library.h"

#include <charconv>

namespace Karvelonite {
namespace {

constexpr std::size_t kMostDevices = 16;

// Indexed by the status code itself, so the order must match the driver's numbering: status 19
// gives "FT_TIMEOUT".
constexpr const char* kStatusNames[] = {
    "FT_OK",
    "FT_INVALID_HANDLE",
    "FT_DEVICE_NOT_FOUND",
    "FT_DEVICE_NOT_OPENED",
    "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_NO_MORE_ITEMS",
    "FT_TIMEOUT",
    "FT_OPERATION_ABORTED",
    "FT_RESERVED_PIPE",
    "FT_INVALID_CONTROL_REQUEST_DIRECTION",
    "FT_INVALID_CONTROL_REQUEST_TYPE",
    "FT_IO_PENDING",
    "FT_IO_INCOMPLETE",
    "FT_HANDLE_EOF",
    "FT_BUSY",
    "FT_NO_SYSTEM_RESOURCES",
    "FT_DEVICE_LIST_NOT_READY",
    "FT_DEVICE_NOT_CONNECTED",
    "FT_INCORRECT_DEVICE_PATH",
    "FT_OTHER_ERROR",
};

std::uint32_t fromBCD(std::uint32_t digits)
{
    // Each hexadecimal digit counts as a decimal one: 0x25 becomes fromBCD(0x2) * 10 + 5, which is
    // 25.
    return digits == 0 ? 0 : fromBCD(digits >> 4) * 10 + (digits & 0xF);
}

FtdiDevice describe(const D3xx::Node& node)
{
    const std::string_view text = fieldText(node.serialNumber);
    int number = 0;
    // A failed parse leaves the 0 in place, whether there are no digits or too many. "12AB" gives
    // 12, and a negative number is raised to 0 below.
    std::from_chars(text.data(), text.data() + text.size(), number);
    return {std::string{text}, std::string{fieldText(node.description)}, std::max(number, 0),
            (node.flags & D3xx::kSuperSpeed) != 0};
}

} // namespace

const D3xx* ftdiLibrary()
{
    // Without its library no box is ever found: the user is warned once, with the reason.
    if (const std::optional<std::string> missing =
            platform::withoutDriver("USB", platform::d3xxProblemOnce()))
        here().warning(*missing);
    return platform::d3xx();
}

std::optional<std::string> missingUsbDriver()
{
    // Asks for the problem directly, so it can be called repeatedly without using up the single
    // warning of ftdiLibrary.
    return platform::withoutDriver("USB", platform::d3xxProblem());
}

std::optional<Version> ftdiLibraryVersion()
{
    const D3xx* library = ftdiLibrary();
    if (!library)
        return std::nullopt;
    std::uint32_t word = 0;
    library->GetLibraryVersion(&word);
    return decodeFtdiVersion(word);
}

std::vector<FtdiDevice> listFtdiDevices()
{
    const D3xx* library = ftdiLibrary();
    std::uint32_t count = 0;
    // This builds the driver's list and must come before GetDeviceInfoList, which reads from it.
    if (library)
        checkUsb(library->CreateDeviceInfoList(&count));
    if (count == 0)
        return {};

    // There is room for all, should the driver copy its whole list whatever the count.
    std::vector<D3xx::Node> nodes(count);
    checkUsb(library->GetDeviceInfoList(nodes.data(), &count));
    // The second call may report another count than the first. Room for 20 with 18 reported is cut
    // to 16; room for 3 with 2 reported is cut to 2, so no unfilled node is described.
    nodes.resize(std::min<std::size_t>({nodes.size(), count, kMostDevices}));

    std::vector<FtdiDevice> devices(nodes.size());
    std::ranges::transform(nodes, devices.begin(), describe);
    return devices;
}

Version decodeFtdiVersion(std::uint32_t word)
{
    const Version coded = Version::fromWord(word);
    return {fromBCD(coded.major), fromBCD(coded.minor), fromBCD(coded.build)};
}

const char* FtStatusName(D3xx::Status status)
{
    // Codes past the end of the table get a fixed text, so the result is never null.
    return status < std::size(kStatusNames) ? kStatusNames[status] : "[unknown error code]";
}

void checkUsb(D3xx::Status status, const Origin& origin)
{
    if (status != D3xx::kOk)
        origin.fail(IO_ERROR, "USB IO error: ", status);
}

} // namespace Karvelonite
