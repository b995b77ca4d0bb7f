#pragma once

#include "sim/chips/expanders.h"
#include "sim/link/headstage.h"
#include "sim/link/port.h"
#include "sim/probe/gen2probe.h"

#include <array>
#include <memory>

namespace sim {

/// A second-generation headstage. Docks count from 1, and are dead until the power-up pins are
/// high.
///
///     auto& headstage = TwoDockHeadstage::plugInto(port, Gen2Probe::Type::kr2mFourShanks);
///     Gen2Asic& asic = headstage.probe(1).asic();
class TwoDockHeadstage : public Headstage
{
public:
    static constexpr std::uint64_t kSerialNumber = 2'204;

    /// Plugs in the headstage that suits `type`, with such a probe in dock 1. The second cable of a
    /// 2C headstage goes into `nextPort`, if there is one.
    static TwoDockHeadstage& plugInto(Port& port, Gen2Probe::Type type, Port* nextPort = nullptr);

    /// Takes the place of what was docked. The serial number is Gen2Probe's plus `number` - 1.
    Gen2Probe& dock(int number, Gen2Probe::Type type);
    Gen2Probe& dock(int number, Gen2Probe::Type type, std::uint64_t serialNumber);
    Gen2Probe& probe(int number) { return *m_probes.at(number - 1); }
    void undock(int number) { m_probes.at(number - 1).reset(); }

    /// The dock that hears this cable's bus just now; 0 for none.
    virtual int selectedDock() const = 0;

    I2cDevice* device(std::uint8_t address) override;
    /// The two docks, as sources 0 and 1.
    std::vector<Feed> feeds() const override;

protected:
    explicit TwoDockHeadstage(const char* productNumber);

    /// Whether the docks have their supplies and are out of reset.
    virtual bool docksRun() const = 0;
    virtual const Headstage& cableOf(int /*dock*/) const { return *this; }

    void driveDocks();
    I2cDevice* deviceIn(int dock, std::uint8_t address);
    std::vector<Feed> feedsOf(int dock) const;

private:
    void onPower(bool) override { driveDocks(); }
    void onGpios(std::uint8_t) override { driveDocks(); }
    void onRecordingReleased(bool) override { driveDocks(); }

    std::array<std::unique_ptr<Gen2Probe>, 2> m_probes;
};

class Kr2mHeadstage final : public TwoDockHeadstage
{
public:
    Kr2mHeadstage() : TwoDockHeadstage("KRM_HS_95") {}

    int selectedDock() const override { return gpio(3) ? 2 : 1; }

private:
    bool docksRun() const override { return gpio(5) && gpio(2) && gpio(4); }
};

class Kr2m2bHeadstage final : public TwoDockHeadstage
{
public:
    Kr2m2bHeadstage() : TwoDockHeadstage("KRM_HS_97") {}

    int selectedDock() const override;

private:
    bool docksRun() const override { return gpio(3) && gpio(5) && gpio(2); }
};

/// Each dock has a cable to itself. The expander on the first powers both.
class Kr2m2cHeadstage final : public TwoDockHeadstage,
                              public std::enable_shared_from_this<Kr2m2cHeadstage>
{
public:
    Kr2m2cHeadstage();

    /// To plug into the next port. It keeps the whole board alive.
    std::shared_ptr<Headstage> secondCable() { return {shared_from_this(), &m_secondCable}; }

    int selectedDock() const override { return 1; }
    std::vector<Feed> feeds() const override { return feedsOf(1); }

private:
    class SecondCable final : public Headstage
    {
    public:
        explicit SecondCable(Kr2m2cHeadstage& board) : m_board(board) {}

        I2cDevice* device(std::uint8_t address) override;
        std::vector<Feed> feeds() const override { return m_board.feedsOf(2); }

    private:
        void onPower(bool) override { m_board.driveDocks(); }
        void onRecordingReleased(bool) override { m_board.driveDocks(); }

        Kr2m2cHeadstage& m_board;
    };

    bool docksRun() const override;
    const Headstage& cableOf(int dock) const override;

    Pca9570 m_expander;
    SecondCable m_secondCable{*this};
};

} // namespace sim
