/*
 * Supplies the common base of the probe drivers: the way up to flex, headstage, port and
 * basestation, the identity, and the loading of calibration files. Operations that differ by probe
 * refuse with NOTSUPPORTED here, so a driver overrides just what its probe can do. Calibration
 * runs from a load function through the file's header to a virtual row reader. Two helpers at the
 * end format electrode bank masks.
 */
#include "device/probe.h"

#include "device/basestation.h"
#include "device/bscport.h"
#include "device/flex.h"

#include <fstream>

namespace Karvelonite {
namespace {

constexpr std::uint64_t kEmulatedSerialNumber = 4242'4242'0000'0000;

// The default argument is evaluated at the call, so the error names the method that refused.
// [[noreturn]] lets the non-void defaults below do without a return statement.
[[noreturn]] void refuse(const Origin& origin = Origin{std::source_location::current()})
{
    origin.fail(NOTSUPPORTED, "NOTSUPPORTED on this probe");
}

using RowReader = void (probe::*)(std::istream&, const CalibrationHeader&);

// `readRows` points to a virtual method, so calling it through `target` reaches the driver's
// override.
void loadCalibrationFile(probe& target, const char* fileName, RowReader readRows)
{
    std::ifstream file;
    // The serial number is passed as a function, so it is read only if openCalibrationHeader asks
    // for it.
    const CalibrationHeader header =
        openCalibrationHeader(file, fileName, [&] { return target.GetSerialNumber(); });
    (target.*readRows)(file, header);
}

} // namespace

probe::probe(flex& parent, std::uint8_t address)
    : probe(parent, i2cbusdevice{parent.GetI2CBus(), address})
{}

probe::probe(flex& parent, std::optional<i2cbusdevice> device)
    : krobject(&parent), m_flex(parent), m_device(std::move(device))
{}

headstage& probe::GetHeadstage() const
{
    return m_flex.getHeadstage();
}

bscport& probe::GetPort() const
{
    return m_flex.getPort();
}

basestation& probe::GetBasestation() const
{
    return GetPort().getBasestation();
}

bool probe::IsEmulated() const
{
    return GetPort().isEmulated();
}

bool probe::OnOpen()
{
    // Takes no port: the call addresses the basestation as a whole, not just this probe's port.
    GetBasestation().EnableStream(false);
    return true;
}

void probe::OnClose()
{
    GetBasestation().EnableStream(false);
}

// Not cached: without emulation, each call asks the flex for the ID again. Emulated probes all
// report the same serial number, with GetName() as product number.
HardwareID probe::GetHardwareID()
{
    return IsEmulated() ? makeHardwareID(0, 0, kEmulatedSerialNumber, GetName())
                        : m_flex.ReadProbeID();
}

std::uint64_t probe::GetSerialNumber()
{
    return GetHardwareID().serialNumber;
}

void probe::validatereference(channelreference_t type)
{
    if (type != REF_EXT && type != REF_TIP && type != REF_INT && type != REF_NONE)
        fail(WRONG_REF, "invalid channel reference value: ", type);
}

// clang-format off
void probe::Initialize() { refuse(); }
void probe::CommitConfiguration(bool) { refuse(); }
void probe::BindElectrode(int, ElectrodeSelection) { refuse(); }
void probe::selectElectrodeGroup(int, int) { refuse(); }
void probe::selectElectrodeGroupMask(int, electrodebanks_t) { refuse(); }
void probe::selectColumnPattern(columnpattern_t) { refuse(); }
void probe::SetReference(int, ReferenceSelection, std::uint32_t) { refuse(); }
void probe::SetGain(int, int, int) { refuse(); }
GainCodes probe::GetGain(int) { refuse(); }
void probe::SetAPCornerFrequency(int, bool) { refuse(); }
void probe::SetStdb(int, bool) { refuse(); }
void probe::setTestSignal(bool) { refuse(); }
void probe::setOpMode(probe_opmode_t) { refuse(); }
void probe::setCalMode(testinputmode_t) { refuse(); }
void probe::setSyncPattern(const SyncPattern&) { refuse(); }
SyncPattern probe::getSyncPattern() { refuse(); }
void probe::readADCCalibration(std::istream&, const CalibrationHeader&) { refuse(); }
void probe::readGainCalibration(std::istream&, const CalibrationHeader&) { refuse(); }
// Refuses by failing, not with an empty optional.
std::optional<std::uint8_t> probe::TryGetStreamSourceID(streamsource_t) { refuse(); }
int probe::ReadPackets(streamsource_t, PacketInfo*, std::int16_t*, int, int) { refuse(); }
void probe::GetFifoStatus(streamsource_t, int*, int*) { refuse(); }
void probe::bist_HeartBeat() { refuse(); }
void probe::bist_I2CMM() { refuse(); }
void probe::bist_SRChain() { refuse(); }
void probe::bist_PSB() { refuse(); }
void probe::bist_Noise() { refuse(); }
void probe::bist_Signal() { refuse(); }
void probe::PSBPatternCheckWorker(PatternCheck&) { refuse(); }
// clang-format on

void loadADCCalibrationFile(probe& target, const char* fileName)
{
    loadCalibrationFile(target, fileName, &probe::readADCCalibration);
}

void loadGainCalibrationFile(probe& target, const char* fileName)
{
    loadCalibrationFile(target, fileName, &probe::readGainCalibration);
}

// Bit 0 is A, and lower banks come first: 0b1011 gives "A/B/D". Only bits 0 to 25 map to letters.
std::string FormatBankMask(std::uint32_t banks)
{
    std::string letters;
    for (int bank = 0; pop_lowest_bit(banks, bank);) {
        if (!letters.empty())
            letters += '/';
        letters += static_cast<char>('A' + bank);
    }
    return letters.empty() ? "none" : letters;
}

std::string FormatBank(std::uint32_t bank)
{
    constexpr std::uint32_t kBankQ = bit(16);
    if (bank == 0)
        return "None";
    return popcount32(bank) == 1 && bank <= kBankQ ? FormatBankMask(bank) : "???";
}

} // namespace Karvelonite
