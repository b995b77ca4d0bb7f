/*
 * Carries calls that name a probe by slot, port and dock to the probe object found there. The
 * lookup with probeAt() runs inside guarded() together with the action, so a failure on the way
 * down reaches the caller as a returned code, just like a failure of the action itself. No object
 * is kept between calls: each one walks down again from the slot.
 */
#include "api/records.h"
#include "api/walk.h"

namespace Karvelonite {

KR_ErrorCode openProbe(int slot, int port, int dock)
{
    return guarded([&] { probeAt(slot, port, dock).open(); });
}

KR_ErrorCode closeProbe(int slot, int port, int dock)
{
    return guarded([&] { probeAt(slot, port, dock).close(); });
}

KR_ErrorCode init(int slot, int port, int dock)
{
    return guarded([&] { probeAt(slot, port, dock).Initialize(); });
}

KR_ErrorCode setOPMODE(int slot, int port, int dock, probe_opmode_t mode)
{
    return guarded([&] { probeAt(slot, port, dock).setOpMode(mode); });
}

KR_ErrorCode setCALMODE(int slot, int port, int dock, testinputmode_t mode)
{
    return guarded([&] { probeAt(slot, port, dock).setCalMode(mode); });
}

KR_ErrorCode setTestSignal(int slot, int port, int dock, bool enable)
{
    return guarded([&] { probeAt(slot, port, dock).setTestSignal(enable); });
}

KR_ErrorCode getProbeHardwareID(int slot, int port, int dock, HardwareID* id)
{
    // The probe is asked before deliver() looks at the output, so a null id still runs the lookup
    // and can still fail.
    return guarded([&] { deliver(id, probeAt(slot, port, dock).GetHardwareID()); });
}

KR_ErrorCode readProbeSN(int slot, int port, int dock, std::uint64_t* serialNumber)
{
    return guarded([&] { deliver(serialNumber, probeAt(slot, port, dock).GetSerialNumber()); });
}

KR_ErrorCode readProbePN(int slot, int port, int dock, char* buffer, std::size_t size)
{
    // At most size bytes are copied. A caller that wants a C string has to zero the buffer first
    // and leave room for one byte beyond the field.
    return guarded(
        [&] { deliverProductNumber(probeAt(slot, port, dock).GetHardwareID(), buffer, size); });
}

KR_ErrorCode getProbeDriverID(int slot, int port, int dock, char* buffer, std::size_t size)
{
    return guarded([&] { deliverName(probeAt(slot, port, dock), buffer, size); });
}

KR_ErrorCode bistHB(int slot, int port, int dock)
{
    // The lambda returns nothing, so a test can report failure only by throwing. The other bist
    // exports work the same way.
    return guarded([&] { probeAt(slot, port, dock).bist_HeartBeat(); });
}

KR_ErrorCode bistI2CMM(int slot, int port, int dock)
{
    return guarded([&] { probeAt(slot, port, dock).bist_I2CMM(); });
}

KR_ErrorCode bistSR(int slot, int port, int dock)
{
    return guarded([&] { probeAt(slot, port, dock).bist_SRChain(); });
}

KR_ErrorCode bistPSB(int slot, int port, int dock)
{
    return guarded([&] { probeAt(slot, port, dock).bist_PSB(); });
}

KR_ErrorCode bistNoise(int slot, int port, int dock)
{
    return guarded([&] { probeAt(slot, port, dock).bist_Noise(); });
}

KR_ErrorCode bistSignal(int slot, int port, int dock)
{
    return guarded([&] { probeAt(slot, port, dock).bist_Signal(); });
}

} // namespace Karvelonite
