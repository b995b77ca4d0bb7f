#include "core/calibration.h"

#include <iostream>
#include <sstream>

// The header of a calibration file: it is either read or refused with a code of ours.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Karvelonite;
    std::cout.setstate(std::ios::badbit);

    std::istringstream file{std::string{data, data + size}};
    tolerate([&] { readCalibrationHeader(file); });
    return 0;
}
