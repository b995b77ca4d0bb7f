#pragma once

#include "bus/i2cbus.h"
#include "headstage/opto/opticalpath.h"

namespace Karvelonite {

/// Steers the light of both wavelengths. Behind an I2C-to-SPI bridge, a shift register marks the
/// switches on the selected routes, and one DAC for each wavelength drives its route's four levels.
///
/// Every change is sent whole and remembered only once it has arrived, so that the next one mends
/// whatever a failed transfer has left.
class opto_SwitchController
{
public:
    /// Switches everything off. Fails with TIMEOUT if the bridge does not answer.
    explicit opto_SwitchController(std::shared_ptr<i2cbus> bus);

    /// What is not a site darkens the path as DisablePath() does.
    void SelectEmissionSite(wavelength_t wavelength, int site);
    /// Takes the currents off the switches of both wavelengths.
    void DisablePath(wavelength_t wavelength);
    int getEmissionSite(wavelength_t wavelength);

    /// Only kept for the application to read.
    void setAttenuation(wavelength_t wavelength,
                        const OptoPathConfiguration::Attenuations& factors);
    double getEmissionSiteAttenuation(wavelength_t wavelength, int site);

    /// A switch on the selected route takes the new currents at once.
    void setCalibration(wavelength_t wavelength, int switchIndex, SwitchCalibration currents);
    SwitchCalibration getOpticalSwitchCalibration(wavelength_t wavelength, int switchIndex);

private:
    static constexpr std::size_t kWavelengths = 2;

    struct State
    {
        std::uint32_t switchWord = 0;
        /// In mA, by current group and level.
        std::array<std::array<double, OptoPathConfiguration::kLevels>, kWavelengths>
            switchCurrents{};
    };

    OptoPathConfiguration& getOpticalPath(wavelength_t wavelength);
    void configureDACs();
    void select(OptoPathConfiguration& path, int site);
    void apply(const State& state);

    i2cbusdevice m_bridge;
    State m_state;
    std::array<OptoPathConfiguration, kWavelengths> m_paths{OptoPathConfiguration{blue450nm},
                                                            OptoPathConfiguration{red638nm}};
};

} // namespace Karvelonite
