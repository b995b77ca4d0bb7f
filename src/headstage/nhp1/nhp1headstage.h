/*
 * Declares two headstages that share one constructor, and so the same voltage and LED settings,
 * and differ only in the flex they create.
 */
#pragma once

#include "headstage/kr1/gen1headstage.h"

namespace Karvelonite {

class nhp1_headstage : public gen1headstage
{
public:
    explicit nhp1_headstage(const HeadstageInfo& info);

private:
    std::unique_ptr<flex> TryCreateFlex(int dock) override;
};

class nhp1_custom_headstage final : public nhp1_headstage
{
public:
    using nhp1_headstage::nhp1_headstage;

private:
    std::unique_ptr<flex> TryCreateFlex(int dock) override;
};

} // namespace Karvelonite
