/*
 * Ties the identifier patterns of headstages and probes to the functions that make their drivers,
 * and names the USB boxes to the platform that activates them. Two constant tables hold the
 * pairings, and one loop for each hands its rows to the registries in table order. The system's
 * constructor runs registerAllDrivers() before its first scan, since that scan may already
 * activate a box. The USB names go to the platform object of the system being built, whereas the
 * headstage and probe registries are shared by the process and filled once, as a flag records.
 * forgetAllDrivers() empties them and resets that flag.
 */
#include "system/drivers.h"

#include "basestation/usb/activation.h"
#include "device/registries.h"
#include "headstage/gen2/kr2m2bheadstage.h"
#include "headstage/gen2/kr2m2cheadstage.h"
#include "headstage/gen2/kr2mheadstage.h"
#include "headstage/kr1/kr1headstage.h"
#include "headstage/nhp1/nhp1headstage.h"
#include "headstage/opto/optoheadstage.h"
#include "headstage/vintaro/vintaroheadstage.h"
#include "probe/gen1/kr1probe.h"
#include "probe/gen1/nhp2probe.h"
#include "probe/gen1/uhd1probe.h"
#include "probe/gen1/uhd2probe.h"
#include "probe/gen1/uhd3probe.h"
#include "probe/gen2/kr2m2bprobe.h"
#include "probe/gen2/kr2m2cprobe.h"
#include "probe/gen2/kr2mprobe.h"
#include "system/platformusb.h"

namespace Karvelonite {
namespace {

// The initializers are positional, so a field added to or moved within SerDesConfig shifts the
// values here and in the two formats below.
constexpr SerDesConfig kGen1Format{0, 0, 0, /*serializerEdge*/ 1, 0, 0, 0, 0};
constexpr SerDesConfig kTwoDockFormat{/*dbl*/ 1, 0, 0, 0, 0, 0, 0, /*edc*/ 2};
constexpr SerDesConfig kTwoCableFormat{0, 0, 0, 0, 0, 0, 0, /*edc*/ 2};

// Fills in what the headstages in the table have in common, no equalizer and a false last field:
// cable(2, 13, 9) gives {2, 13, 9, kNoEqualizer, false}.
constexpr LinkConfig cable(std::uint32_t ss, std::uint32_t preemphasis, std::uint32_t lvl)
{
    return {ss, preemphasis, lvl, LinkConfig::kNoEqualizer, false};
}

struct HeadstageDriver
{
    const char* pattern;
    HeadstageDriverRecord record;
};

constexpr HeadstageDriver kHeadstageDrivers[]{
    {"KR3_HS_??", {kGen1Format, cable(2, 13, 9), makeHeadstage<kr1_headstage>}},
    {"KRM_HS_57", {kTwoDockFormat, cable(7, 13, 10), makeHeadstage<krm_hs_57>}},
    {"KRM_HS_95", {kTwoDockFormat, cable(7, 13, 10), makeHeadstage<krm_hs_95>}},
    {"KRM_HS_EM", {kTwoDockFormat, cable(7, 13, 10), makeHeadstage<krm_hs_57>}},
    {"KRNH_HS_55", {kGen1Format, cable(2, 11, 9), makeHeadstage<nhp1_custom_headstage>}},
    {"KRNH_HS_??", {kGen1Format, cable(2, 11, 9), makeHeadstage<nhp1_headstage>}},
    {"LUMA_HS_??", {kGen1Format, cable(2, 11, 9), makeHeadstage<opto_headstage>}},
    {"KRM_HS_97", {kTwoDockFormat, cable(2, 13, 9), makeHeadstage<kr2m_2b_headstage>}},
    {"KRM_HSTB", {kTwoDockFormat, cable(2, 13, 9), makeHeadstage<kr2m_2b_headstage>}},
    {"KRM_3B_HS_EM", {kTwoDockFormat, cable(2, 13, 9), makeHeadstage<kr2m_2b_headstage>}},
    {"KRM_HS_93", {kTwoCableFormat, cable(2, 14, 9), kr2m_2c_headstage::Activate}},
    {"KRM_HS_93_ext", {kTwoCableFormat, cable(2, 14, 9), makeHeadstage<kr2m_2c_secondarylink>}},
    {"KRM_HSTC", {kTwoCableFormat, cable(2, 14, 9), kr2m_2c_headstage::Activate}},
    {"KRM_HSTC_ext", {kTwoCableFormat, cable(2, 14, 9), makeHeadstage<kr2m_2c_secondarylink>}},
    {"KRM_3C_HS_EM", {kTwoCableFormat, cable(2, 14, 9), kr2m_2c_headstage::Activate}},
    {"KRNXT_COHS", {kTwoDockFormat, cable(7, 13, 10), makeHeadstage<vintaro_headstage>}},
    {"VINTARO_EM", {kTwoDockFormat, cable(7, 13, 10), makeHeadstage<vintaro_headstage>}},
};

void registerHeadstages()
{
    // The bindings refer to the constant table itself, so the pattern pointers passed on stay
    // valid for as long as the library is loaded.
    for (const auto& [pattern, record] : kHeadstageDrivers)
        RegisterHeadstageDriver(pattern, record);
}

struct ProbeDriver
{
    const char* pattern;
    ProbeFactory factory;
};

/// The first pattern that matches wins.
constexpr ProbeDriver kProbeDrivers[]{
    {"PRB_7_2_5265_*", makeProbe<kr1_probe>},
    {"PRB_7_3_5265_*", makeProbe<kr1_probe>},
    {"KR7575", makeProbe<kr1_probe>},
    {"KR7572", makeProbe<kr1_probe>},
    {"KR7578", makeProbe<kr1_probe>},
    {"KR7570", makeProbe<kr1_probe>},
    {"KR7955", makeProbe<kr1_probe>},
    {"PRB3_2_?_????_?", makeProbe<kr2m_probe_ms>},
    {"PRB3_7_?_????_?", makeProbe<kr2m_probe_ss>},
    {"KR3575", makeProbe<kr2m_probe_ms>},
    {"KR3555", makeProbe<kr2m_probe_ss>},
    {"KR7535", makeProbe<nhp2_probe_KR7535>},
    {"KR7537", makeProbe<nhp2_probe_KR7537>},
    {"KR7595", makeProbe<nhp2_probe_KR7595>},
    {"KR7597", makeProbe<nhp2_probe_KR7597>},
    {"KR7593", makeProbe<nhp2_probe_KR7593>},
    {"KR7599", makeProbe<nhp2_probe_KR7599>},
    {"KR7755", makeProbe<uhd1_probe>},
    {"KR7775", makeProbe<uhd2_probe>},
    {"KR3559", makeProbe<kr2m_2b_probe_ss>},
    {"KR3579", makeProbe<kr2m_2b_probe_ms>},
    {"KR3552", makeProbe<kr2m_2b_probe_ss>},
    {"KR3572", makeProbe<kr2m_2b_probe_ms>},
    {"KR3558", makeProbe<kr2m_2b_probe_ss>},
    {"KR3550", makeProbe<kr2m_2b_probe_ss>},
    {"KR3535", makeProbe<kr2m_2c_probe>},
    {"KR3537", makeProbe<kr2m_2c_probe>},
    {"KR7735", makeProbe<uhd3_probe>},
    {"KR7737", makeProbe<uhd3_probe>},
    {"KR7733", makeProbe<uhd3_probe>},
    {"KR7739", makeProbe<uhd3_probe>},
};

void registerProbes()
{
    for (const auto& [pattern, factory] : kProbeDrivers)
        registerProbeDriver(pattern, factory);
}

/// Guarded by the lock under which the system object is built.
constinit bool registriesAreFilled = false;

} // namespace

// Runs for each system that is built, also after an earlier one was discarded.
void registerAllDrivers(platform_USB& usb)
{
    // Comes before the early return below, because each system has a new platform_USB that knows
    // no box yet. Both names lead to the same activation function.
    usb.RegisterDevice("Karvelon Dorvak", Dorvak_Activate);
    usb.RegisterDevice("Karvelonite Dorvak", Dorvak_Activate);

    // The registries outlive a system object whose first scan has failed.
    if (registriesAreFilled)
        return;
    registerHeadstages();
    registerProbes();
    // Set last: if a registration throws, the flag stays false and the next system built goes
    // through both tables again.
    registriesAreFilled = true;
}

void forgetAllDrivers() noexcept
{
    clearDriverRegistries();
    // Without this reset, a later registerAllDrivers() would return early and leave the cleared
    // registries empty.
    registriesAreFilled = false;
}

} // namespace Karvelonite
