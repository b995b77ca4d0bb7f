#pragma once

#include "headstage/gen2/multiplexer.h"

namespace Karvelonite {

/// The headstage of the 2B probes. Between two transfers neither dock is connected.
class kr2m_2b_headstage final : public muxedheadstage
{
public:
    using muxedheadstage::muxedheadstage;

    double getStreamingVoltage() const override { return 4.3; }

    void selectFlex(int dock) override;
    void deselectFlex() override;

private:
    bool OnOpen() override;
    std::unique_ptr<flex> TryCreateFlex(int dock) override;

    void powerUp();
    void driveMultiplexer(bool enabled, bool firstDock);
};

class kr2m_2b_flex final : public muxedflex
{
public:
    kr2m_2b_flex(headstage& parent, int dock, const std::shared_ptr<i2cbus>& bus);

    /// Null for an empty dock. The headstage must be open.
    static std::unique_ptr<flex> TryCreate(kr2m_2b_headstage& parent, int dock);
};

} // namespace Karvelonite
