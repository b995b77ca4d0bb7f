/*
 * Supplies the one-dock headstage with its flex and, on request, with a tester.
 */
#include "headstage/kr1/kr1headstage.h"

#include "headstage/kr1/gen1flex.h"

namespace Karvelonite {

kr1_headstage::kr1_headstage(const HeadstageInfo& info)
    : gen1headstage(info, {.className = "kr1_headstage", .supplyVolts = 4.15})
{}

kr1_HStester* kr1_headstage::GetTester()
{
    // A tester once found is kept and not probed for again, so its pointer is good for as long as
    // the headstage lives.
    if (!m_tester)
        m_tester = kr1_HStester::TryCreate(*this);
    return m_tester.get();
}

std::unique_ptr<flex> kr1_headstage::TryCreateFlex(int dock)
{
    return std::make_unique<kr1_flex>(*this, dock);
}

} // namespace Karvelonite
