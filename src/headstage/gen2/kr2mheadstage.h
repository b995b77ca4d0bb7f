#pragma once

#include "headstage/gen2/multiplexer.h"

#include <optional>

namespace Karvelonite {

/// The headstage of the kr2m probes. The dock that spoke last stays connected.
class kr2m_headstage : public muxedheadstage
{
public:
    using muxedheadstage::muxedheadstage;

    void selectFlex(int dock) override;

private:
    bool OnOpen() override;
    std::unique_ptr<flex> TryCreateFlex(int dock) override;
    bool setLEDState(bool on) override;

    void powerUp();

    std::optional<int> m_selectedFlex;
};

/// The model without an identity EEPROM.
class krm_hs_57 final : public kr2m_headstage
{
public:
    using kr2m_headstage::kr2m_headstage;

    void bist_EEPROM() override;
};

class krm_hs_95 final : public kr2m_headstage
{
public:
    using kr2m_headstage::kr2m_headstage;
};

class kr2m_flex final : public muxedflex
{
public:
    kr2m_flex(headstage& parent, int dock, const std::shared_ptr<i2cbus>& bus);

    /// Null for an empty dock.
    static std::unique_ptr<flex> TryCreate(kr2m_headstage& parent, int dock);
};

} // namespace Karvelonite
