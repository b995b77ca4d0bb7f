#pragma once

#include "headstage/eepromflex.h"

namespace Karvelonite {

/// The driver for the EEPROM of a flex that hangs directly on its port's bus.
std::shared_ptr<EEPROM> gen1FlexEeprom(headstage& parent);

class kr1_flex final : public eepromflex
{
public:
    kr1_flex(headstage& parent, int dock);
};

/// To the library it is a kr1_flex by another name: its light paths are the headstage's business.
class opto_flex final : public eepromflex
{
public:
    opto_flex(headstage& parent, int dock);
};

} // namespace Karvelonite
