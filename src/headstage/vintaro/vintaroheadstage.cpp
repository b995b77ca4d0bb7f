#include "headstage/vintaro/vintaroheadstage.h"

#include "probe/gen2/vintaroprobe.h"

namespace Karvelonite {

std::unique_ptr<flex> vintaro_headstage::TryCreateFlex(int dock)
{
    return vintaro_flex::TryCreate(*this, dock);
}

std::unique_ptr<flex> vintaro_flex::TryCreate(headstage& parent, int dock)
{
    return std::make_unique<vintaro_flex>(parent, dock);
}

HardwareID vintaro_flex::Load()
{
    return makeHardwareID(0, 0, 0, "VINTARO_EM");
}

void vintaro_flex::Store(const HardwareID&)
{
    here().warning("flex hardwareID not stored in emulation mode.");
}

HardwareID vintaro_flex::ReadProbeID()
{
    throw kr_exception{NOTSUPPORTED};
}

void vintaro_flex::StoreProbeID(const HardwareID&)
{
    throw kr_exception{NOTSUPPORTED};
}

std::unique_ptr<probe> vintaro_flex::CreateProbe()
{
    open();
    return std::make_unique<vintaro_probe>(*this);
}

} // namespace Karvelonite
