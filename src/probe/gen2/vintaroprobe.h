#pragma once

#include "probe/streamingprobe.h"

namespace Karvelonite {

/// The probe of the emulator headstage. It only streams: there is nothing to configure or test.
class vintaro_probe final : public streamingprobe
{
public:
    explicit vintaro_probe(flex& parent);

private:
    void bringUp() override;
};

} // namespace Karvelonite
