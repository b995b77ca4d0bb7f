#pragma once

#include "probe/gen1/gen1probe.h"

namespace Karvelonite {

/// 384 electrodes, each wired to its channel. The headstage's LED follows its opening and closing.
class uhd3_probe final : public gen1probe
{
public:
    explicit uhd3_probe(flex& parent);

    void bist_Noise() override;
    void bist_Signal() override;

private:
    void start() override;
    void releaseResets() override;
    void shutDown() override;
};

} // namespace Karvelonite
