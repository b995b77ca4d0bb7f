/*
 * Plays a recording as a list of named steps, each returning an error code, so that a caller can
 * run them one by one and repeat one. The constructor only plugs in simulated hardware and builds
 * the list; the steps then work through the exports, and their order matters. The reading step
 * compares the samples with the simulated signal and then takes the settings from the simulated
 * chips themselves, not from the library. They are flattened to integers by name, so that those of
 * two recordings can be compared.
 */
#include "tests/support/recording.h"

namespace Karvelonite::test {
namespace {

using Settings = WholeRecording::Settings;

constexpr int kChannels = 384;

/// Has the same `fields` in every row.
TemporaryFile calibrationFile(std::uint64_t serialNumber, int rows, const std::string& fields)
{
    // The serial number has the first line to itself. Rows are numbered from 0, so the last of 32
    // begins with "31,".
    std::string text = std::to_string(serialNumber) + '\n';
    for (int row = 0; row < rows; ++row)
        text += std::to_string(row) + ',' + fields + '\n';
    return TemporaryFile{text};
}

KR_ErrorCode calibrateGen1(int slot)
{
    constexpr auto kSerialNumber = sim::Gen1Probe::kSerialNumber;
    // Both files are static: they are written at the first calibration and serve every later one,
    // until the program ends.
    static const TemporaryFile adcs = calibrationFile(kSerialNumber, 32, "15,17,2,1,3,4,5,500");
    static const TemporaryFile gains = calibrationFile(
        kSerialNumber, 960, ".1,.2,.3,.4,.5,.6,.7,.8,1.1,1.2,1.3,1.4,1.5,1.6,1.7,1.8");
    const KR_ErrorCode result = setADCCalibration(slot, 1, adcs.name());
    return result == SUCCESS ? setGainCalibration(slot, 1, 1, gains.name()) : result;
}

KR_ErrorCode calibrateGen2(int slot, int dock, int asics)
{
    // Dock 1 has the probe with kSerialNumber and dock 2 the one with the next number. The factors
    // differ, so gains that went to the wrong dock would show in the settings.
    const TemporaryFile gains = calibrationFile(sim::Gen2Probe::kSerialNumber + dock - 1,
                                                asics * kChannels, dock == 1 ? "0.5" : "0.75");
    return setGainCalibration(slot, 1, dock, gains.name());
}

std::vector<int> registersOf(const sim::RegisterChip& chip, int count)
{
    std::vector<int> values;
    for (int reg = 0; reg < count; ++reg)
        values.push_back(chip.peek(static_cast<std::uint8_t>(reg)));
    return values;
}

void note(Settings& settings, const std::string& name, sim::Port& port)
{
    settings[name + " control"] = {static_cast<int>(port.control())};
    // Kept in whole millivolts: 1.5 V becomes 1500.
    settings[name + " supply"] = {static_cast<int>(port.supplyVolts() * 1000)};
    std::vector<int>& corrections = settings[name + " corrections"];
    // Counts through the enumerators from 0 up to and including base3, so a table declared after
    // base3 would not be noted.
    for (int index = 0; index <= static_cast<int>(sim::Port::Table::base3); ++index) {
        const auto& table = port.calibration(static_cast<sim::Port::Table>(index));
        corrections.insert(corrections.end(), table.gainWords.begin(), table.gainWords.end());
        corrections.insert(corrections.end(), table.adcWords.begin(), table.adcWords.end());
    }
    // Up to its outputs, which each transfer to a dock sets anew.
    if (const sim::Headstage* headstage = port.headstage())
        settings[name + " serializer"] = registersOf(headstage->serializer(), 15);
}

void note(Settings& settings, const sim::Gen1Asic& asic)
{
    settings["registers"] = registersOf(asic, 8);
    settings["electrodes"].assign(asic.shank().switches.begin(), asic.shank().switches.end());
    std::vector<int>& channels = settings["channels"];
    for (int index = 0; index < kChannels; ++index) {
        // The names bind to the members in the order of their declaration, so reordering those
        // changes what is noted here.
        const auto [reference, apGain, lfpGain, standby, filter] = asic.channel(index);
        channels.insert(channels.end(),
                        {static_cast<int>(reference), apGain, lfpGain, standby, filter});
    }
    std::vector<int>& adcs = settings["ADCs"];
    for (int index = 0; index < 32; ++index) {
        const auto [compP, compN, slope, coarse, fine, cfix] = asic.adc(index);
        adcs.insert(adcs.end(), {compP, compN, slope, coarse, fine, cfix});
    }
}

void note(Settings& settings, const std::string& name, const sim::Gen2Asic& asic)
{
    settings[name + " registers"] = registersOf(asic, 8);
    settings[name + " electrodes"] = asic.connectedElectrodes(0);
    std::vector<int>& channels = settings[name + " channels"];
    // Packs two facts into one number: reference 3 gives 6, or 7 if the channel is in standby.
    for (int index = 0; index < kChannels; ++index)
        channels.push_back(static_cast<int>(asic.reference(index)) * 2 + asic.standby(index));
}

} // namespace

WholeRecording::WholeRecording(const Equipment& equipment) : m_equipment(equipment)
{
    if (equipment.platform == Platform::usb)
        attachBox();
    else
        attachCard();

    // Just one of m_gen1 and m_gen2 is set from here on, and the other methods tell the
    // generations apart by that.
    if (equipment.gen2Type) {
        m_gen2 = &sim::TwoDockHeadstage::plugInto(port(1), *equipment.gen2Type, &port(2));
        m_gen2->dock(2, *equipment.gen2Type);
    } else {
        m_gen1 = &sim::Gen1Probe::plugInto(port(1));
    }

    m_steps = {{"map", [this] { return map(); }},
               {"openBS", [] { return openBS(slot); }},
               {"openPort", [] { return openPort(slot, 1); }},
               {"detect", [] { return readHSSN(slot, 1, nullptr); }}};
    // Opening a probe resets its neighbour.
    for (int dock = 1; dock <= equipment.docks; ++dock)
        m_steps.push_back({"openProbe", [dock] { return openProbe(slot, 1, dock); }});
    // With two docks, both probes are opened first, then come init, calibrate and configure for
    // dock 1, and the same three for dock 2.
    for (int dock = 1; dock <= equipment.docks; ++dock)
        addProbeSteps(dock);
    m_steps.insert(m_steps.end(), {{"arm", [] { return arm(slot); }},
                                   {"trigger", [] { return setSWTrigger(slot); }},
                                   {"read", [this] { return read(); }},
                                   {"closeBS", [] { return closeBS(slot); }},
                                   {"unmap", [] { return unmapBS(slot); }}});
}

void WholeRecording::addProbeSteps(int dock)
{
    // The number of ASICs is asked for when the step runs. A Gen2 file needs 384 rows for each, so
    // 1536 for four.
    const auto calibrate = [this, dock] {
        return m_gen1 ? calibrateGen1(slot)
                      : calibrateGen2(slot, dock, m_gen2->probe(dock).asicCount());
    };
    m_steps.insert(m_steps.end(), {{"init", [dock] { return init(slot, 1, dock); }},
                                   {"calibrate", calibrate},
                                   {"configure", [this, dock] { return configure(dock); }}});
}

void WholeRecording::abandon()
{
    unloadLibrary();
}

KR_ErrorCode WholeRecording::map()
{
    // Cards are looked for only once in the life of the library. One whose board did not answer
    // at that time is in recovery mode, without ports.
    if (m_equipment.platform == Platform::pxi) {
        // Without a system object, the next export has to build one, and so looks for cards again
        // each time this step is repeated.
        unloadLibrary();
        int ports = 0;
        const KR_ErrorCode found = getBSCSupportedPortCount(slot, &ports);
        // A card without ports still answers with SUCCESS. Turning that into an error makes the
        // step count as failed, so that it can be repeated.
        return found == SUCCESS && ports == 0 ? WRONG_PORT : found;
    }
    const KR_ErrorCode scanned = scanBS();
    return scanned == SUCCESS ? mapBS(kBoxSerialNumber, slot) : scanned;
}

/// Without the read-back, which would find what the library must notice by itself.
KR_ErrorCode WholeRecording::configure(int dock) const
{
    // The braces evaluate all three calls, in this order, before the loop looks at any result. A
    // failure of the first therefore does not stop the others, and the earliest failure is
    // returned. The channel equals the dock, so two docks end up with different settings.
    for (const KR_ErrorCode result : {selectElectrode(slot, 1, dock, /*channel*/ dock, 0, 1),
                                      setReference(slot, 1, dock, 7, 0, REF_TIP, 0),
                                      m_gen1 ? setGain(slot, 1, dock, 9, 5, 6) : SUCCESS})
        if (result != SUCCESS)
            return result;
    return writeProbeConfiguration(slot, 1, dock, false);
}

KR_ErrorCode WholeRecording::read()
{
    // Three packets within 2 ms take a stream of at least 1500 packets a second.
    clock.advance(2ms);
    for (int dock = 1; dock <= m_equipment.docks; ++dock) {
        const std::vector<sim::Feed> feeds = feedsOf(dock);
        // Without this check, a probe with no feeds would pass, as the loop below would have
        // nothing to compare.
        EXPECT_FALSE(feeds.empty()) << "the probe in dock " << dock << " is not recording";
        for (const sim::Feed& feed : feeds)
            EXPECT_TRUE(delivers(slot, dock, feed.source, feed.signal, 0, 3));
    }
    // Taken while the basestation is still open, before closeBS can change anything.
    m_settings = settings();
    return SUCCESS;
}

std::vector<sim::Feed> WholeRecording::feedsOf(int dock) const
{
    return m_gen1 ? m_gen1->feeds() : m_gen2->probe(dock).feeds();
}

Settings WholeRecording::settings()
{
    Settings all;
    note(all, "port 1", port(1));
    if (port(2).headstage())
        note(all, "port 2", port(2));
    if (m_gen1)
        note(all, m_gen1->asic);
    // For a first-generation probe m_gen2 is null, and the loop ends before its first round.
    for (int dock = 1; m_gen2 && dock <= m_equipment.docks; ++dock)
        for (int index = 0; index < m_gen2->probe(dock).asicCount(); ++index)
            note(all, "dock " + std::to_string(dock) + " ASIC " + std::to_string(index),
                 m_gen2->probe(dock).asic(index));
    return all;
}

AssertionResult delivers(int slot, int dock, int source, const sim::Signal& signal, int first,
                         int count)
{
    const auto failure = [&] {
        return AssertionFailure() << "dock " << dock << ", source " << source << ": ";
    };
    // Room for `count` packets: three need 3 * 384 = 1152 samples.
    std::vector<PacketInfo> info(count);
    std::vector<std::int16_t> samples(info.size() * kChannels);
    int received = 0;
    readPackets(slot, 1, dock, static_cast<streamsource_t>(source), info.data(), samples.data(),
                kChannels, count, &received);
    if (received != count)
        return failure() << received << " of " << count << " packets";

    const std::int16_t* sample = samples.data();
    for (int packet = first; const PacketInfo& header : info) {
        // Timestamps count at 30,000 a second. At 2,500 packets a second they rise by 12, so
        // packet 2 must have 24. The division is in integers, so the rate has to divide 30,000.
        if (static_cast<int>(header.timestamp) != packet * (30'000 / signal.packetsPerSecond))
            return failure() << "packet " << packet << " has the timestamp " << header.timestamp;
        // `sample` is not reset between packets: it runs through the whole buffer, which holds all
        // channels of one packet before the next.
        for (int channel = 0; channel < kChannels; ++channel)
            if (*sample++ != signal.sample(packet, channel))
                return failure() << "packet " << packet << " is wrong in channel " << channel;
        ++packet;
    }
    return AssertionSuccess();
}

} // namespace Karvelonite::test
