#pragma once

#include "probe/gen1/gen1probe.h"

namespace Karvelonite {

/// The standard first-generation probe: 960 electrodes, in banks A, B and half of C.
class kr1_probe final : public gen1probe
{
public:
    explicit kr1_probe(flex& parent);

    void BindElectrode(int channel, ElectrodeSelection electrode) override;
    void bist_Signal() override;
    void PSBPatternCheckWorker(PatternCheck& check) override;

private:
    void shutDown() override;
    std::optional<BitVector> shankTestImage() const override;
};

} // namespace Karvelonite
