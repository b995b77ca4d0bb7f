#include "device/bscport.h"

#include "core/scopeexit.h"
#include "device/basestation.h"
#include "device/headstage.h"
#include "device/registries.h"

#include <iomanip>

namespace Karvelonite {
namespace {

/// Every headstage can tell its identity on this supply and over these link settings.
constexpr double kDetectionVolts = 4.5;
constexpr LinkConfig kDetectionLink{2, 13, 9, -1, false};

bool lockLink(bscport& port, const HeadstageDriverRecord& driver)
{
    constexpr Origin origin{"bscport::TryGetHeadStage"};
    const LinkConfig& config = driver.linkConfig;
    origin.trace("Using default link config for headstage ", port,
                 ": preemphasis: ", preemphasisName(config.preemphasis),
                 ", lvl: ", levelName(config.lvl), ", ss: ", spreadSpectrumName(config.ss));
    if (!port.link().ConfigureLink(driver.serDesConfig, config)) {
        origin.error("Could not establish lock with headstage (KR1: no probe connected?)");
        return false;
    }
    origin.trace("SerDes lock established! Configuring serializer I2C mode...");
    port.link().SetControlChannel(true);
    return true;
}

} // namespace

bscport::bscport(basestation& station, std::shared_ptr<dev_uart> uart, int index)
    : krobject(&station), m_basestation(station), m_index(index), m_link(std::move(uart))
{}

bscport::~bscport()
{
    leaveRing();
}

bool bscport::OnOpen()
{
    bus()->setClockSpeed(kControlChannelBaud);
    changeDataMode(DATAMODE_ELECTRODE);
    return true;
}

void bscport::OnClose()
{
    changeDataMode(DATAMODE_OFF);
    if (m_headstage) {
        m_headstage->close();
        here().trace("delete headstage");
        m_headstage.reset();
    }
    if (bscport* const follower = leaveRing()) {
        // With the pair dissolved, closing this port again would not reach the other.
        const ScopeFailure finish{[follower] { follower->closeRegardless(); }};
        follower->close();
    }
}

headstage& bscport::getHeadStage()
{
    if (!detectHeadStage())
        fail(NO_LINK, "NO_LINK: No headstage detected on port ", number());
    return *m_headstage;
}

headstage* bscport::detectHeadStage()
{
    if (!m_headstage && !DetectHeadStageFiltered([](const HardwareID&) { return true; }))
        here().trace("No headstage detected");
    return m_headstage.get();
}

headstage* bscport::DetectHeadStageFiltered(const IdentityFilter& filter)
{
    if (m_headstage)
        return filter(m_headstage->Load()) ? m_headstage.get() : nullptr;
    if (!open())
        return nullptr;
    if (!isEmulated())
        SetHeadstageVoltage(kDetectionVolts);

    const std::optional<HeadstageInfo> info = TryDetectHeadstage();
    return info && filter(info->hardwareID) ? TryGetHeadStage(*info) : nullptr;
}

std::optional<HeadstageInfo> bscport::TryDetectHeadstage()
{
    if (isEmulated())
        return HeadstageInfo{this, makeHardwareID(1, 0, 0, emulatedProductNumber(m_emulationMode))};

    m_link.ConfigureEqualization(kDetectionLink);
    if (!m_link.WakeSerializer(true)) {
        here().error("Could not establish configuration link with headstage");
        return std::nullopt;
    }
    return TryGetHeadstageActivationInfo(*this);
}

headstage* bscport::TryGetHeadStage(const HeadstageInfo& info)
{
    if (!open())
        return nullptr;

    const std::string_view productNumber = productNumberOf(info.hardwareID);
    const HeadstageDriverRecord* const driver = FindHeadstageDriver(productNumber);
    if (!driver) {
        here().warning("Unknown headstage PN: ", productNumber);
        m_headstage = CreateUnknownHeadstage(info);
        return m_headstage.get();
    }
    if (!isEmulated() && !lockLink(*this, *driver))
        return nullptr;

    m_headstage = driver->factory(info);
    // Kept after a failure, it would be handed out next time with its supply at the wrong voltage.
    const ScopeFailure forget{[this] { m_headstage.reset(); }};
    here().trace("Headstage driver found: ", m_headstage->GetName());
    if (!isEmulated())
        SetStreamingVoltage(*m_headstage);
    return m_headstage.get();
}

void bscport::LinkPairedPort(bscport& other)
{
    // Splicing two ports of one ring would split it.
    const bscport* member = this;
    do {
        if (member == &other)
            return;
        member = member->m_nextPaired;
    } while (member != this);

    bscport* const last = other.m_previousPaired;
    last->m_nextPaired = m_nextPaired;
    m_nextPaired->m_previousPaired = last;
    m_nextPaired = &other;
    other.m_previousPaired = this;
}

bscport* bscport::leaveRing()
{
    bscport* const follower = m_nextPaired;
    m_previousPaired->m_nextPaired = follower;
    follower->m_previousPaired = m_previousPaired;
    m_nextPaired = m_previousPaired = this;
    return follower != this ? follower : nullptr;
}

void bscport::changeDataMode(kr_datamode_t mode)
{
    if (mode != m_dataMode && setDataMode(mode))
        m_dataMode = mode;
}

void bscport::setEmulationMode(PortEmulationMode mode)
{
    if (isOpen())
        fail(ALREADY_OPEN, "Cannot change the emulation mode of a openend port. Close port first.");
    if (mode == m_emulationMode)
        return;

    const SlotEmulatorType type = m_basestation.emulatorType();
    if (!verify_port_emulation_mode(type, mode)) {
        here().trace("Port emulation mode ", mode, " invalid for slot emulator type ", type);
        throw kr_exception{PARAMETER_INVALID};
    }
    here().trace("Port emulation mode changed to ", mode);
    m_emulationMode = mode;
}

void bscport::bist_StartPRBS()
{
    if (!detectHeadStage())
        fail(NO_LINK, "No headstage detected");
    m_link.startPRBS();
}

int bscport::bist_StopPRBS()
{
    open();
    return m_link.stopPRBS();
}

int bscport::bist_ReadPRBS()
{
    open();
    return m_link.readPRBS();
}

// clang-format off
bool bscport::IsPackedEnabled() { fail(NOTIMPLEMENTED, "IsPackedEnabled is not implemented on this platform"); }
void bscport::EnableScaling(bool) { fail(NOTSUPPORTED, "Function not supported by basestation"); }
std::uint32_t bscport::readPSB() { fail(NOTSUPPORTED, "Operation not supported by port"); }
void bscport::setSyncPattern(const SyncPattern&) { fail(NOTSUPPORTED, "setSyncPattern not supported on this platform"); }
SyncPattern bscport::getSyncPattern() { fail(NOTSUPPORTED, "getSyncPattern not supported on this platform"); }
void bscport::enableIMU(bool) { fail(NOTSUPPORTED, "IMU not supported on this platform"); }
void bscport::SetHeadstageVoltage(double) { notOnThisPlatform(); }
double bscport::GetHeadstageVoltage() { notOnThisPlatform(); }
void bscport::SetStartupVoltage(const headstage&) { notOnThisPlatform(); }
void bscport::SetStreamingVoltage(const headstage&) { notOnThisPlatform(); }
// clang-format on

std::ostream& operator<<(std::ostream& stream, const bscport& port)
{
    return stream << "port(" << std::setw(2) << port.getBasestation().slot() << '.' << port.number()
                  << ')';
}

} // namespace Karvelonite
