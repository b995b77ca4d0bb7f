#pragma once

#include "sim/link/headstage.h"

#include <memory>

namespace sim {

/// A first-generation, nhp1 or optical headstage: one dock, wired straight to the board's I2C
/// segment, supply and reset line.
///
///     auto& headstage = port.plug(std::make_shared<SingleDockHeadstage>());
///     auto& probe = headstage.dock(std::make_shared<SomeProbe>(), {"KR7575", 1234});
///
/// The serializer takes its clock from the dock, so the link does not lock while that is empty.
class SingleDockHeadstage : public Headstage
{
public:
    explicit SingleDockHeadstage(const Identity& identity = {"KR3_HS_30", 3001});

    /// Takes the place of what was docked. The flex EEPROM stays as it is.
    template <typename Docked>
    Docked& dock(std::shared_ptr<Docked> probe)
    {
        connect(probe);
        return *probe;
    }
    /// The same, with the probe's identity burnt into the flex EEPROM.
    template <typename Docked>
    Docked& dock(std::shared_ptr<Docked> probe, const Identity& identity)
    {
        burnProbeIdentity(identity);
        return dock(std::move(probe));
    }

    /// It starts out with the identity of a flex, and none of a probe.
    Eeprom& flexEeprom() { return m_flexEeprom; }
    /// An nhp1 flex may come without one.
    void removeFlexEeprom();
    /// The versions at 10, and 20 characters at 20.
    void burnFlexIdentity(const Identity& identity);
    /// The serial number at 0, and 40 characters at 40.
    void burnProbeIdentity(const Identity& identity);

    bool ledOn() const;

    I2cDevice* device(std::uint8_t address) override;
    bool hasClock() const override { return m_probe && m_probe->givesClock(); }
    std::vector<Feed> feeds() const override;
    std::uint32_t psbWord() override { return m_probe ? m_probe->psbWord() : 0; }

private:
    void connect(std::shared_ptr<Probe> probe);
    void driveDock();
    void onPower(bool) override { driveDock(); }
    void onRecordingReleased(bool) override { driveDock(); }

    Eeprom m_flexEeprom;
    std::shared_ptr<Probe> m_probe;
};

} // namespace sim
