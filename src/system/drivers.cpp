#include "system/drivers.h"

#include "device/registries.h"
#include "probe/gen1/kr1probe.h"
#include "probe/gen1/nhp2probe.h"
#include "probe/gen1/uhd1probe.h"
#include "probe/gen1/uhd2probe.h"
#include "probe/gen1/uhd3probe.h"
#include "system/platformusb.h"

#include <mutex>

namespace Karvelonite {
namespace {

void registerHeadstages() {}

struct ProbeDriver
{
    const char* pattern;
    ProbeFactory factory;
};

/// The first pattern that matches wins.
constexpr ProbeDriver kProbeDrivers[]{
    {"PRB_7_2_5265_*", makeProbe<kr1_probe>}, {"PRB_7_3_5265_*", makeProbe<kr1_probe>},
    {"KR7575", makeProbe<kr1_probe>},         {"KR7572", makeProbe<kr1_probe>},
    {"KR7578", makeProbe<kr1_probe>},         {"KR7570", makeProbe<kr1_probe>},
    {"KR7955", makeProbe<kr1_probe>},         {"KR7535", makeProbe<nhp2_probe_KR7535>},
    {"KR7537", makeProbe<nhp2_probe_KR7537>}, {"KR7595", makeProbe<nhp2_probe_KR7595>},
    {"KR7597", makeProbe<nhp2_probe_KR7597>}, {"KR7593", makeProbe<nhp2_probe_KR7593>},
    {"KR7599", makeProbe<nhp2_probe_KR7599>}, {"KR7755", makeProbe<uhd1_probe>},
    {"KR7775", makeProbe<uhd2_probe>},        {"KR7735", makeProbe<uhd3_probe>},
    {"KR7737", makeProbe<uhd3_probe>},        {"KR7733", makeProbe<uhd3_probe>},
    {"KR7739", makeProbe<uhd3_probe>},
};

void registerProbes()
{
    for (const auto& [pattern, factory] : kProbeDrivers)
        registerProbeDriver(pattern, factory);
}

} // namespace

void registerAllDrivers([[maybe_unused]] platform_USB& usb)
{
    // The registries outlive a system object whose first scan has failed.
    static std::once_flag filled;
    std::call_once(filled, [] {
        registerHeadstages();
        registerProbes();
    });
}

} // namespace Karvelonite
