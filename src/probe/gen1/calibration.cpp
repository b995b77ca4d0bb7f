/*
 * Reads the rows of ADC and gain calibrations, stores them and passes them on. ADC trims go into
 * the images of the base chains and wait for a commit, while offsets and thresholds stay in
 * m_adcOffsets until setOffsetCorrection() sends them. Gain factors are stored by electrode but
 * sent by channel, so pushGainCorrection() has to find the electrode behind each channel and the
 * gain codes now set.
 */
#include "probe/gen1/gen1probe.h"

namespace Karvelonite {

void gen1probe::readADCCalibration(std::istream& rows, const CalibrationHeader&)
{
    int adc = 0;
    ADCCalibrationRecord row;
    // Rows take effect one by one: if a later row is refused, the earlier ones stay in the images.
    while (readCalibrationRow(rows, origin("readADCCalibration"), adc, row.compP, row.compN,
                              row.slope, row.coarse, row.fine, row.cfix, row.offset, row.threshold))
        setADCCalibration(adc, row);
}

void gen1probe::setDefaultADCCalibration()
{
    for (int adc = 0; adc < KR1BaseConfig::kADCCount; ++adc)
        setADCCalibration(adc, {});
}

void gen1probe::setADCCalibration(int adc, const ADCCalibrationRecord& record)
{
    // This must come first, since it checks the ADC number by which m_adcOffsets is then indexed
    // without a check.
    m_base.setADCCalibration(adc, record, origin("setADCCalibration"));
    m_adcOffsets[adc] = {record.offset, record.threshold};
}

void gen1probe::setOffsetCorrection()
{
    for (int adc = 0; adc < KR1BaseConfig::kADCCount; ++adc) {
        // A stored -5 becomes 65531, which has the same low 16 bits, so the bit pattern of a
        // signed value survives.
        const auto offset = static_cast<std::uint16_t>(m_adcOffsets[adc].offset);
        const auto threshold = static_cast<std::uint16_t>(m_adcOffsets[adc].threshold);
        for (int turn = 0; turn < KR1BaseConfig::kChannelsPerADC; ++turn) {
            // For ADC 3 this gives the odd channels 25 to 47: 3 % 2 + 2 * (12 * 1 + turn).
            const int channel = KR1BaseConfig::channelOfADC(adc, turn);
            sendCorrection(channel, CalibrationType::apOffset, offset);
            sendCorrection(channel, CalibrationType::lfpOffset, offset);
            sendCorrection(channel, CalibrationType::apThreshold, threshold);
            sendCorrection(channel, CalibrationType::lfpThreshold, threshold);
        }
    }
}

void gen1probe::readGainCalibration(std::istream& rows, const CalibrationHeader&)
{
    const GainRowRefusal& refusal = m_model.gainRowRefusal;
    const Origin reader = origin("readGainCalibration");
    int electrode = 0;
    std::array<SpelledNumber, KR1BaseConfig::kGainCodeCount> ap;
    std::array<SpelledNumber, KR1BaseConfig::kGainCodeCount> lfp;
    while (readCalibrationRow(rows, reader, electrode, ap, lfp)) {
        if (electrode < 0 || electrode >= m_model.electrodeCount)
            refusal.origin.fail(refusal.code, refusal.before, electrode, refusal.after);
        // Both bands are checked before the entry is replaced, so a refused row leaves its
        // electrode's old factors in place.
        m_gainCorrections[electrode] = {checkedGains(reader, electrode, "AP", ap),
                                        checkedGains(reader, electrode, "LFP", lfp)};
    }
    // Factors are sent only after the last row has been accepted. If a row fails, those before it
    // are stored but not yet sent.
    pushGainCorrection();
}

GainCorrectionEntry::Factors
gen1probe::checkedGains(const Origin& reader, int electrode, const char* band,
                        const std::array<SpelledNumber, KR1BaseConfig::kGainCodeCount>& row) const
{
    GainCorrectionEntry::Factors factors{};
    for (int code = 0; code < KR1BaseConfig::kGainCodeCount; ++code) {
        // The factor of every gain code may reach the register, whenever the code is chosen; a
        // probe that keeps its file without applying it sends no factor to be held.
        const double factor = row[code].value;
        // The range of the AP gain correction is the limit for both bands.
        if (m_model.appliesGainFile &&
            !holdsCalibration(CalibrationType::apGain, signedGain(factor)))
            reader.fail(PARAMETER_INVALID, m_model.gainRowRefusal.index, " ", electrode, " ", band,
                        " factor of gain code ", code, " out of bound: ", exact(factor));
        factors[code] = factor;
    }
    return factors;
}

GainCorrectionEntry gen1probe::gainCorrectionOf(int channel) const
{
    std::optional<int> electrode = validate_and_remap_channel_index(channel);
    if (m_model.wiring == ShankWiring::banks)
        electrode = m_shank.connectedElectrode(*electrode);
    return electrode && m_model.appliesGainFile ? m_gainCorrections[*electrode]
                                                : GainCorrectionEntry{};
}

void gen1probe::pushGainCorrection()
{
    for (int channel = 0; channel < m_model.channelCount; ++channel) {
        const GainCorrectionEntry factors = gainCorrectionOf(channel);
        // The codes come from the image as it stands: with 4 and 0, ap[4] and lfp[0] go out. After
        // a change of gain or electrode, the factors need another push.
        const GainCodes codes = GetGain(channel);
        sendCorrection(channel, CalibrationType::apGain, signedGain(factors.ap[codes.ap]));
        sendCorrection(channel, CalibrationType::lfpGain, signedGain(factors.lfp[codes.lfp]));
    }
}

} // namespace Karvelonite
