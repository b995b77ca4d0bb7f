#pragma once

#include "core/krobject.h"
#include "device/identity.h"

#include <memory>

namespace Karvelonite {

class bscport;
class headstage;
class i2cbus;
class probe;

/// The cable in one dock of a headstage. Chooses the driver for its probe, and owns it.
class flex : public krobject, public NonVolatileStore<HardwareID>
{
public:
    /// `eeprom` may be null.
    flex(headstage& parent, int dock, std::shared_ptr<EEPROM> eeprom);
    ~flex() override;

    headstage& getHeadstage() const { return m_headstage; }
    bscport& getPort() const;
    /// Counted from 0.
    int dock() const { return m_dock; }

    /// Creates the probe when it is first asked for.
    probe* tryGetProbe();
    probe& getProbe();

    /// The bus that reaches this dock's chips; by default the port's.
    virtual std::shared_ptr<i2cbus> GetI2CBus();

    virtual HardwareID ReadProbeID() = 0;
    virtual void StoreProbeID(const HardwareID& id) = 0;

    void bist_EEPROM();

protected:
    virtual std::unique_ptr<probe> CreateProbe() = 0;

    EEPROM* eeprom() const { return m_eeprom.get(); }

private:
    headstage& m_headstage;
    int m_dock;
    std::shared_ptr<EEPROM> m_eeprom;
    std::unique_ptr<probe> m_probe;
};

} // namespace Karvelonite
