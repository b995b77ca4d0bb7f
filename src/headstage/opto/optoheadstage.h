#pragma once

#include "headstage/kr1/gen1headstage.h"
#include "headstage/opto/switchcontroller.h"

namespace Karvelonite {

/// Carries a first-generation probe with emission sites for two wavelengths.
class opto_headstage final : public gen1headstage
{
public:
    explicit opto_headstage(const HeadstageInfo& info);

    opto_SwitchController& switches() { return m_switches; }

private:
    std::unique_ptr<flex> TryCreateFlex(int dock) override;

    opto_SwitchController m_switches;
};

} // namespace Karvelonite
