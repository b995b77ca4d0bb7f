#pragma once

#include "bus/pca9570.h"
#include "headstage/gen2/twodockheadstage.h"

namespace Karvelonite {

class kr2m_2c_secondarylink;

/// The headstage of the 2C probes, which has a cable for each dock. This is the end of the first
/// cable; the second must be in the next port, which owns the object that stands for it. Either of
/// the two may be destroyed first.
class kr2m_2c_headstage final : public twodockheadstage
{
public:
    static constexpr double kStreamingVolts = 4.0;

    explicit kr2m_2c_headstage(const HeadstageInfo& info);
    ~kr2m_2c_headstage() override;

    /// The factory: also looks for the second cable, and pairs the two ports.
    static std::unique_ptr<headstage> Activate(const HeadstageInfo& info);

    double getStreamingVoltage() const override { return kStreamingVolts; }

private:
    friend class kr2m_2c_secondarylink;

    bool OnOpen() override;
    void OnClose() override;
    std::unique_ptr<flex> TryCreateFlex(int dock) override;

    kr2m_2c_secondarylink* DetectPairedLink(int partnerIndex);
    bool isExtendedLinkHeadstage(const HardwareID& candidate) const;
    void pairWith(kr2m_2c_secondarylink& secondary);
    void powerUp();

    std::unique_ptr<drv_pca9570> m_gpioExpander;
    kr2m_2c_secondarylink* m_secondaryLink = nullptr;
};

/// The end of the second cable. The flex of the second dock is its child, so as to use its port,
/// but is owned by, and addressed through, the primary.
class kr2m_2c_secondarylink final : public headstage
{
public:
    using headstage::headstage;
    ~kr2m_2c_secondarylink() override;

    int getDockCount() const override { return 0; }
    bool offersResetLine() const override { return false; }
    double getStreamingVoltage() const override { return kr2m_2c_headstage::kStreamingVolts; }

private:
    friend class kr2m_2c_headstage;

    bool OnOpen() override;
    std::unique_ptr<flex> TryCreateFlex(int dock) override;

    kr2m_2c_headstage* m_primaryLink = nullptr;
};

class kr2m_2c_flex final : public eepromflex
{
public:
    kr2m_2c_flex(headstage& parent, int dock, std::shared_ptr<EEPROM> eeprom);
};

} // namespace Karvelonite
