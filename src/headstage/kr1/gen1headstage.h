#pragma once

#include "device/headstage.h"

namespace Karvelonite {

/// All that tells one first-generation board from another, apart from its flex.
struct Gen1HeadstageModel
{
    const char* className;
    double supplyVolts; ///< at startup and while streaming
    int ledAttempts = 4;
    LogLevel ledRetryLevel = LogLevel::warning;
    bool reportsLEDTimeout = true;
};

/// A headstage with one dock for a first-generation probe, and its LED on a serializer pin.
class gen1headstage : public headstage
{
public:
    int getDockCount() const final { return 1; }
    double getStartupVoltage() const final { return m_model.supplyVolts; }
    double getStreamingVoltage() const final { return m_model.supplyVolts; }

protected:
    gen1headstage(const HeadstageInfo& info, const Gen1HeadstageModel& model)
        : headstage(info), m_model(model)
    {}

private:
    bool setLEDState(bool on) final;

    Gen1HeadstageModel m_model;
};

} // namespace Karvelonite
