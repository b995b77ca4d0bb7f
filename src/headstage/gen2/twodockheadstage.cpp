/*
 * Finds out whether a dock is taken by probing for its flex EEPROM, and traces the answer with
 * docks counted from 1.
 */
#include "headstage/gen2/twodockheadstage.h"

namespace Karvelonite {

bool detectFlexEeprom(const Origin& caller, const i2cbusdevice& eeprom, int dock)
{
    const bool answers = eeprom.detect();
    caller.trace(answers ? "" : "No ", "Flex EEPROM detected at dock ", dock + 1);
    return answers;
}

} // namespace Karvelonite
