#pragma once

#include <iosfwd>

namespace Karvelonite {

class opto_SwitchController;

/// Reads what follows the header line: the attenuations of both wavelengths, and then rows of
/// switch currents. Each piece is applied as it is read, and stays so if a later one fails.
void readOpticalCalibration(std::istream& body, opto_SwitchController& switches);

} // namespace Karvelonite
