/*
 * Models boards with two probe docks, and carries supply, reset, bus traffic and feeds between
 * cable and probes. Changes on a cable or on the expander end in driveDocks(), which sets the
 * docked probes anew from the present levels. A bus lookup tries the board's own chips first and
 * then a dock. On the 2C board the two cables are separate headstages that share one expander.
 */
#include "sim/headstage/twodock.h"

namespace sim {
namespace {

TwoDockHeadstage& plugBoardFor(Gen2Probe::Type type, Port& port, Port* nextPort)
{
    using enum Gen2Probe::Type;
    if (type == kr2mFourShanks || type == kr2mOneShank)
        return port.plug(std::make_shared<Kr2mHeadstage>());
    if (type != kr2m2c)
        return port.plug(std::make_shared<Kr2m2bHeadstage>());

    auto& board = port.plug(std::make_shared<Kr2m2cHeadstage>());
    // secondCable() calls shared_from_this(), so it works only once a shared_ptr owns the board,
    // as make_shared() has seen to here.
    if (nextPort)
        nextPort->plug(board.secondCable());
    return board;
}

} // namespace

TwoDockHeadstage::TwoDockHeadstage(const char* productNumber)
{
    burnLayout2({productNumber, kSerialNumber});
}

TwoDockHeadstage& TwoDockHeadstage::plugInto(Port& port, Gen2Probe::Type type, Port* nextPort)
{
    TwoDockHeadstage& board = plugBoardFor(type, port, nextPort);
    board.dock(1, type);
    return board;
}

Gen2Probe& TwoDockHeadstage::dock(int number, Gen2Probe::Type type)
{
    return dock(number, type, Gen2Probe::kSerialNumber + number - 1);
}

Gen2Probe& TwoDockHeadstage::dock(int number, Gen2Probe::Type type, std::uint64_t serialNumber)
{
    // at() throws for a number other than 1 or 2. The old probe is destroyed here, and references
    // to it dangle.
    m_probes.at(number - 1) = std::make_unique<Gen2Probe>(type, serialNumber);
    // The board may already be powered, as it can be in plugInto(), so the new probe must be given
    // the present levels.
    driveDocks();
    return probe(number);
}

void TwoDockHeadstage::driveDocks()
{
    for (const int dock : {1, 2}) {
        if (const auto& docked = m_probes[dock - 1]) {
            docked->setPowered(cableOf(dock).powered() && docksRun());
            docked->setRecordingReleased(cableOf(dock).recordingReleased());
        }
    }
}

I2cDevice* TwoDockHeadstage::deviceIn(int dock, std::uint8_t address)
{
    // Dock 0 is ruled out first, as it would index m_probes at -1.
    return dock != 0 && m_probes[dock - 1] ? m_probes[dock - 1]->device(address) : nullptr;
}

I2cDevice* TwoDockHeadstage::device(std::uint8_t address)
{
    I2cDevice* const onBoard = Headstage::device(address);
    return onBoard ? onBoard : deviceIn(selectedDock(), address);
}

std::vector<Feed> TwoDockHeadstage::feedsOf(int dock) const
{
    const auto& docked = m_probes[dock - 1];
    return docked && docked->powered() ? docked->feeds() : std::vector<Feed>{};
}

std::vector<Feed> TwoDockHeadstage::feeds() const
{
    std::vector<Feed> feeds = feedsOf(1);
    for (Feed& feed : feedsOf(2)) {
        feed.source = 1;
        feeds.push_back(std::move(feed));
    }
    return feeds;
}

int Kr2m2bHeadstage::selectedDock() const
{
    if (!gpio(4))
        return 0;
    return gpio(1) ? 1 : 2;
}

Kr2m2cHeadstage::Kr2m2cHeadstage() : TwoDockHeadstage("KRM_HS_93")
{
    m_secondCable.burnLayout2({"KRM_HS_93_ext", kSerialNumber});
    chips().attach(0x48, m_expander);
    // The expander's pins are not the serializer's GPIOs, so onGpios() does not report them.
    m_expander.outputs.onChange = [this](std::uint8_t) { driveDocks(); };
}

bool Kr2m2cHeadstage::docksRun() const
{
    const OutputPins& pins = m_expander.outputs;
    // This is the first cable's supply. Dock 2 therefore needs both cables powered, as
    // driveDocks() also asks for its own.
    return powered() && pins.high(0) && pins.high(1) && pins.high(2);
}

const Headstage& Kr2m2cHeadstage::cableOf(int dock) const
{
    if (dock == 1)
        return *this;
    return m_secondCable;
}

I2cDevice* Kr2m2cHeadstage::SecondCable::device(std::uint8_t address)
{
    I2cDevice* const onBoard = Headstage::device(address);
    return onBoard ? onBoard : m_board.deviceIn(2, address);
}

} // namespace sim
