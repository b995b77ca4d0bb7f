/*
 * Passes an application's channel settings and calibration files on to the probe object. Single
 * bank numbers for a channel become one-bit masks here, while the mask variants hand the caller's
 * mask on as it is. Committing is a call of its own, writeProbeConfiguration(); none of the
 * setters here makes it.
 */
#include "api/walk.h"

namespace Karvelonite {
namespace {

// Turns a bank number into a mask with that one bit set: bank 0 gives 1, bank 3 gives 8. Numbers
// outside 0 to 11 fail with WRONG_BANK under the origin passed in, before they can be used as a
// shift.
std::uint32_t maskOfBank(int bank, const Origin& origin)
{
    constexpr int kBankCount = 12;
    if (bank < 0 || bank >= kBankCount)
        origin.fail(WRONG_BANK, "unknown bank selected: bank ", bank);
    return bit(bank);
}

} // namespace

KR_ErrorCode selectElectrode(int slot, int port, int dock, int channel, int shank, int bank)
{
    return guarded([&] {
        // Both 255 and -1 mean no bank. They have to be sorted out before maskOfBank(), which
        // would refuse them, and lead to an empty mask.
        const bool disconnect = bank == 255 || bank == -1;
        // The bank is checked before the probe is looked up, so a bad number fails without
        // touching the slot.
        const std::uint32_t banks = disconnect ? 0 : maskOfBank(bank, here());
        probeAt(slot, port, dock).BindElectrode(channel, {shank, banks});
    });
}

KR_ErrorCode selectElectrodeMask(int slot, int port, int dock, int channel, int shank,
                                 electrodebanks_t banks)
{
    return guarded([&] { probeAt(slot, port, dock).BindElectrode(channel, {shank, banks}); });
}

KR_ErrorCode selectElectrodeGroup(int slot, int port, int dock, int group, int bank)
{
    // Unlike in selectElectrode(), the bank goes on as a plain number: it is neither checked nor
    // turned into a mask at this level, and 255 and -1 get no special treatment.
    return guarded([&] { probeAt(slot, port, dock).selectElectrodeGroup(group, bank); });
}

KR_ErrorCode selectElectrodeGroupMask(int slot, int port, int dock, int group,
                                      electrodebanks_t banks)
{
    return guarded([&] { probeAt(slot, port, dock).selectElectrodeGroupMask(group, banks); });
}

KR_ErrorCode selectColumnPattern(int slot, int port, int dock, columnpattern_t pattern)
{
    return guarded([&] { probeAt(slot, port, dock).selectColumnPattern(pattern); });
}

KR_ErrorCode setReference(int slot, int port, int dock, int channel, int shank,
                          channelreference_t reference, int internalBank)
{
    return guarded([&] {
        // Here -1 and 255 do not mean "none": maskOfBank() refuses them. The check runs whatever
        // the reference is, so callers must pass a bank from 0 to 11 even for a reference that is
        // not internal.
        const std::uint32_t internalBanks = maskOfBank(internalBank, here());
        probeAt(slot, port, dock).SetReference(channel, {reference, shank}, internalBanks);
    });
}

KR_ErrorCode setGain(int slot, int port, int dock, int channel, int apGain, int lfpGain)
{
    return guarded([&] { probeAt(slot, port, dock).SetGain(channel, apGain, lfpGain); });
}

KR_ErrorCode getGain(int slot, int port, int dock, int channel, int* apGain, int* lfpGain)
{
    return guarded([&] {
        // Both gains come from a single GetGain() call, so they describe the same state of the
        // channel.
        const GainCodes gains = probeAt(slot, port, dock).GetGain(channel);
        deliver(apGain, gains.ap);
        deliver(lfpGain, gains.lfp);
    });
}

KR_ErrorCode setAPCornerFrequency(int slot, int port, int dock, int channel, bool filterBit)
{
    return guarded([&] { probeAt(slot, port, dock).SetAPCornerFrequency(channel, filterBit); });
}

KR_ErrorCode setStdb(int slot, int port, int dock, int channel, bool standby)
{
    return guarded([&] { probeAt(slot, port, dock).SetStdb(channel, standby); });
}

KR_ErrorCode writeProbeConfiguration(int slot, int port, int dock, bool readCheck)
{
    return guarded([&] { probeAt(slot, port, dock).CommitConfiguration(readCheck); });
}

KR_ErrorCode setADCCalibration(int slot, int port, const char* fileName)
{
    return guarded([&] {
        // The export takes no dock, so the probe on dock 1 is the target. It is looked up before
        // the file name is checked, so a failing lookup is reported first.
        probe& target = probeAt(slot, port, 1);
        loadADCCalibrationFile(target, required(fileName, "fileName"));
    });
}

KR_ErrorCode setGainCalibration(int slot, int port, int dock, const char* fileName)
{
    return guarded([&] {
        probe& target = probeAt(slot, port, dock);
        loadGainCalibrationFile(target, required(fileName, "fileName"));
    });
}

} // namespace Karvelonite
