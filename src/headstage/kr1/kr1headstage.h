#pragma once

#include "headstage/kr1/gen1headstage.h"
#include "headstage/tester/hstester.h"

namespace Karvelonite {

class kr1_headstage final : public gen1headstage
{
public:
    explicit kr1_headstage(const HeadstageInfo& info);

    /// Null while no tester answers; one that is plugged in later is found by the next call.
    kr1_HStester* GetTester();

private:
    std::unique_ptr<flex> TryCreateFlex(int dock) override;

    std::unique_ptr<kr1_HStester> m_tester;
};

} // namespace Karvelonite
