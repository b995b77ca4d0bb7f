/*
 * Runs the exports in themed sequences, each through one call object built from the action given
 * to the constructor. A caller makes one Scripts for a slot and runs the methods that fit its
 * hardware. Arguments and results live in members, so an export can take what an earlier one was
 * given to fill, as with device and identity. Within a method the order counts: things are opened
 * before use, values are set before they are read back, and a callback handle is destroyed before
 * the method ends.
 */
#pragma once

#include "sim/probe/gen1probe.h"
#include "tests/robustness/caller.h"
#include "tests/support/fixture.h"

// Between them, these scripts call every export, with arguments that make sense and in an order
// that works. Each names the hardware that it needs, which is on port 1.

/// Calls an export by its unmangled name.
#define CALL(name, ...) call(#name, kr_##name, __VA_ARGS__)

namespace Karvelonite::test {

// One object can run several scripts in turn. Nothing is cleared in between, so a script finds in
// number, real or text whatever an earlier call left there and must not count on their initial
// zeros.
class Scripts
{
public:
    // The slot number is stored unchecked and goes into nearly all calls. The buffers are made by
    // the default initializers of the members further down.
    Scripts(std::function<void(const Call&)> action, int slotNumber)
        : call(std::move(action)), slot(slotNumber)
    {}

    // Names no slot, so it can run without a basestation. The log level, the log callback and the
    // latency are not put back at the end and may outlast this script.
    void library()
    {
        CALL(getAPIVersion, &number, &number);
        CALL(getAPIVersionFull, text, kText);
        CALL(dbg_getversion_datetime, text, kText);
        CALL(getErrorMessage, TIMEOUT);
        CALL(getLastErrorMessage, text, kText);
        CALL(dbg_setlevel, 0);
        // Written out because CALL with a name alone would leave a comma before the closing
        // bracket, which does not compile.
        call("dbg_getlevel", kr_dbg_getlevel);
        CALL(dbg_setlogcallback, 5, ignoreLine);
        CALL(setParameter, KR_PARAM_STREAM_LATENCY_US, 200);
        CALL(setParameter_double, KR_PARAM_STREAM_LATENCY_US, 132.0);
        CALL(getParameter, KR_PARAM_STREAM_LATENCY_US, &number);
        CALL(getParameter_double, KR_PARAM_STREAM_LATENCY_US, &real);
        CALL(checkFtdiDriver, &driverVersion, &driverVersion, &flag, &flag);
        CALL(getMinimumFtdiDriverVersion, &number, &number, &number);
        // The packet claims 384 samples while the buffer has room for 12, so kChannels must go
        // along to say how many fit.
        CALL(unpackData, &packet, samples, kChannels, &number);
        CALL(UnpackData, &packet, samples, kChannels);
    }

    /// A box.
    void mapping(int serialNumber)
    {
        CALL(createSystemEventCallback, &callback, ignoreEvent, nullptr);
        call("scanBS", kr_scanBS);
        CALL(getDeviceList, &device, kOne);
        // The slot is emptied first, so that mapBS also works when the slot was already mapped.
        CALL(unmapBS, slot);
        CALL(mapBS, serialNumber, slot);
        CALL(detectBS, slot, &flag);
        CALL(getDeviceInfo, slot, &device);
        // Looks up the device that getDeviceInfo was given to fill just before, so these two calls
        // must keep their order.
        CALL(tryGetSlotID, &device, &number);
        CALL(destroyHandle, &callback);
    }

    // Closes and opens the slot again before the settings, so it works whether or not the slot was
    // open. The packet callback exists before arm and the triggers, and is destroyed only after
    // the statistics have been read.
    void basestation()
    {
        CALL(bistBS, slot);
        CALL(closeBS, slot);
        CALL(openBS, slot);
        CALL(setSyncClockPeriod, slot, 500);
        CALL(getSyncClockPeriod, slot, &number);
        CALL(setSyncClockFrequency, slot, 10.0);
        CALL(getSyncClockFrequency, slot, &real);
        CALL(bs_getFirmwareInfo, slot, &firmware);
        CALL(bs_getTemperature, slot, &real);
        CALL(getBSCSupportedPortCount, slot, &number);
        CALL(getBasestationDriverID, slot, text, kText);
        CALL(getBSCHardwareID, slot, &identity);
        CALL(createSlotPacketCallback, slot, &callback, ignorePacket, nullptr);
        CALL(arm, slot);
        CALL(setSWTrigger, slot);
        CALL(setSWTriggerEx, slot, SW_TRIGGER_1);
        CALL(dbg_diagstats_read, slot, &streamStatistics);
        CALL(dbg_sourcestats_read, slot, 0, &sourceStatistics);
        CALL(dbg_stats_reset, slot);
        CALL(destroyHandle, &callback);
    }

    /// The lines that can be inverted are those of a box.
    void switchMatrix()
    {
        constexpr auto kTrigger = SM_Output_AcquisitionTrigger;
        // Clearing comes first; the set that follows connects one input again, so the trigger
        // output does not end up with none.
        CALL(switchmatrix_clear, slot, kTrigger);
        CALL(switchmatrix_set, slot, kTrigger, SM_Input_SWTrigger1, true);
        CALL(switchmatrix_get, slot, kTrigger, SM_Input_SWTrigger1, &flag);
        CALL(switchmatrix_setOutputInversion, slot, SM_Output_SMA1, true);
        CALL(switchmatrix_getOutputInversion, slot, SM_Output_SMA1, &flag);
        CALL(switchmatrix_setInputInversion, slot, SM_Input_SMA1, true);
        CALL(switchmatrix_getInputInversion, slot, SM_Input_SMA1, &flag);
        CALL(switchmatrix_setOutputTriggerEdge, slot, kTrigger, TRIGGER_EDGE_2);
        CALL(switchmatrix_getOutputTriggerEdge, slot, kTrigger, &edge);
    }

    /// A card.
    void connectBoard()
    {
        // Must outlive both updates, since they get only its name. The destructor runs at the end
        // of the method.
        const TemporaryFile image{"firmware"};
        CALL(bsc_getFirmwareInfo, slot, &firmware);
        CALL(bsc_getTemperature, slot, &real);
        CALL(getBSCVersion, slot, &number, &number);
        CALL(readBSCSN, slot, &serial);
        CALL(readBSCPN, slot, text, kText);
        CALL(bs_updateFirmware, slot, image.name(), carryOn);
        CALL(bsc_updateFirmware, slot, image.name(), carryOn);
    }

    /// A box.
    void analog()
    {
        CALL(ADC_enableProbe, slot, true);
        CALL(ADC_read, slot, 3, &real);
        CALL(ADC_readComparators, slot, &word);
        CALL(ADC_readComparator, slot, 3, &flag);
        CALL(ADC_setComparatorThreshold, slot, 3, 0.5, 1.5);
        CALL(ADC_getComparatorThreshold, slot, 3, &real, &real);
        CALL(ADC_setVoltageRange, slot, ADC_RANGE_10V);
        CALL(ADC_getVoltageRange, slot, &range);
        CALL(ADC_getStreamConversionFactor, slot, &real, &number);
        CALL(ADC_readPackets, slot, &info, samples, kChannels, kOne, &number);
        CALL(ADC_getPacketFifoStatus, slot, &number, &number);
        // The four DAC calls use outputs 0, 1, 2 and 3, so none of them changes what another has
        // just set up.
        CALL(DAC_enableOutput, slot, 0, true);
        CALL(DAC_setVoltage, slot, 1, 2.5);
        CALL(DAC_setDigitalLevels, slot, 2, 3.3, 0.0);
        CALL(DAC_setProbeSniffer, slot, 3, 1, 1, 7, SOURCE_AP);
        CALL(waveplayer_writeBuffer, slot, samples, kChannels);
        CALL(waveplayer_setSampleFrequency, slot, 1000.0);
        CALL(waveplayer_getSampleFrequency, slot, &real);
        // Arming comes last, once the buffer and the sample frequency are in place.
        CALL(waveplayer_arm, slot, true);
    }

    /// A first-generation headstage.
    void headstage()
    {
        // Closing first makes openPort do its work even if the port was open already.
        CALL(closePort, slot, 1);
        CALL(openPort, slot, 1);
        CALL(detectHeadStage, slot, 1, &flag);
        CALL(setDataMode, slot, 1, DATAMODE_ELECTRODE);
        CALL(getDataMode, slot, 1, &dataMode);
        // The PRBS test has to be started before it is read, and stopped after that.
        CALL(bistStartPRBS, slot, 1);
        CALL(bistReadPRBS, slot, 1, &number);
        CALL(bistStopPRBS, slot, 1, &number);
        CALL(getHSSupportedProbeCount, slot, 1, &number);
        CALL(setHSLed, slot, 1, true);
        CALL(setREC_NRESET, slot, 1, true);
        CALL(bistEEPROM, slot, 1);
        CALL(getHSVersion, slot, 1, &number, &number);
        CALL(readHSSN, slot, 1, &serial);
        CALL(readHSPN, slot, 1, text, kText);
        CALL(getHeadstageHardwareID, slot, 1, &identity);
        CALL(getHeadstageDriverID, slot, 1, text, kText);
        CALL(detectFlex, slot, 1, 1, &flag);
        CALL(getFlexVersion, slot, 1, 1, &number, &number);
        CALL(readFlexPN, slot, 1, 1, text, kText);
        CALL(getFlexHardwareID, slot, 1, 1, &identity);
        CALL(getFlexDriverID, slot, 1, 1, text, kText);
    }

    /// A kr1 probe.
    void probe()
    {
        // Holds a single line, the serial number of the simulated probe, and no calibration
        // values. Both calibration setters below get this same file, so it has to stay until the
        // end of the method.
        const TemporaryFile calibration{std::to_string(sim::Gen1Probe::kSerialNumber) + '\n'};
        CALL(closeProbe, slot, 1, 1);
        CALL(openProbe, slot, 1, 1);
        CALL(getProbeHardwareID, slot, 1, 1, &identity);
        CALL(readProbeSN, slot, 1, 1, &serial);
        CALL(readProbePN, slot, 1, 1, text, kText);
        CALL(getProbeDriverID, slot, 1, 1, text, kText);
        CALL(setOPMODE, slot, 1, 1, OPMODE_RECORDING);
        CALL(setCALMODE, slot, 1, 1, TESTINPUT_NONE);
        CALL(setTestSignal, slot, 1, 1, false);
        CALL(init, slot, 1, 1);
        CALL(selectElectrode, slot, 1, 1, 7, 0, 0);
        CALL(selectElectrodeMask, slot, 1, 1, 7, 0, BANK_A);
        // Two channels, 7 and 8, so that the second reference does not replace the first before
        // the configuration is written.
        CALL(setReference, slot, 1, 1, 7, 0, REF_TIP, 0);
        CALL(setReference, slot, 1, 1, 8, 0, REF_INT, 0);
        CALL(setGain, slot, 1, 1, 7, 3, 4);
        CALL(getGain, slot, 1, 1, 7, &number, &number);
        CALL(setAPCornerFrequency, slot, 1, 1, 7, true);
        CALL(setStdb, slot, 1, 1, 7, true);
        CALL(setADCCalibration, slot, 1, calibration.name());
        CALL(setGainCalibration, slot, 1, 1, calibration.name());
        // Comes after the channel settings so that the configuration it writes includes them.
        CALL(writeProbeConfiguration, slot, 1, 1, true);
    }

    /// A first-generation probe.
    void probeData()
    {
        CALL(createProbePacketCallback, slot, 1, 1, SOURCE_AP, &callback, ignorePacket, nullptr);
        CALL(getPacketFifoStatus, slot, 1, 1, SOURCE_AP, &number, &number);
        // One packet of 12 channels makes 12 values, which fill samples exactly; a larger count in
        // either place would need a larger buffer.
        CALL(readPackets, slot, 1, 1, SOURCE_AP, &info, samples, kChannels, kOne, &number);
        CALL(readPacket, slot, 1, 1, SOURCE_AP, &info, samples, kChannels, &number);
        CALL(getElectrodeDataFifoState, slot, 1, 1, &number, &number);
        CALL(readElectrodeData, slot, 1, 1, &record, &number, kOne);
        CALL(destroyHandle, &callback);
    }

    /// A kr1 probe. These take long.
    void selfTests()
    {
        CALL(bistHB, slot, 1, 1);
        CALL(bistI2CMM, slot, 1, 1);
        CALL(bistSR, slot, 1, 1);
        CALL(bistPSB, slot, 1, 1);
        CALL(bistNoise, slot, 1, 1);
        CALL(bistSignal, slot, 1, 1);
    }

    /// A uhd2 probe.
    void electrodeGroups()
    {
        CALL(selectColumnPattern, slot, 1, 1, COLUMNPATTERN_0);
        CALL(selectElectrodeGroup, slot, 1, 1, 3, 2);
        CALL(selectElectrodeGroupMask, slot, 1, 1, 3, BANK_B);
    }

    // Only the version call returns something, through number. The tests take just the slot and
    // port 1 and pass nothing on to each other.
    void tester()
    {
        CALL(HST_GetVersion, slot, 1, &number, &number);
        CALL(HSTestVDDA1V2, slot, 1);
        CALL(HSTestVDDA1V8, slot, 1);
        CALL(HSTestVDDD1V2, slot, 1);
        CALL(HSTestVDDD1V8, slot, 1);
        CALL(HSTestI2C, slot, 1);
        CALL(HSTestMCLK, slot, 1);
        CALL(HSTestPCLK, slot, 1);
        CALL(HSTestPSB, slot, 1);
        CALL(HSTestNRST, slot, 1);
        CALL(HSTestREC_NRESET, slot, 1);
        CALL(HSTestOscillator, slot, 1);
    }

    /// On a box.
    void motionSensor()
    {
        CALL(IMU_detect, slot, 1, &flag);
        CALL(IMU_getPllTimeBaseCorrection, slot, 1, &number);
        CALL(IMU_setAccelerometerSampleRateDivider, slot, 1, 9);
        CALL(IMU_setAccelerometerScale, slot, 1, ACCELEROMETER_SCALE_1);
        CALL(IMU_setGyroscopeSampleRateDivider, slot, 1, 9);
        CALL(IMU_setGyroscopeScale, slot, 1, GYROSCOPE_SCALE_1);
        // Sends the four bytes of the buffer, and DfuRead then uses the same buffer for its
        // result.
        CALL(IMU_DfuWrite, slot, 1, bytes, kBytes, &size);
        CALL(IMU_DfuRead, slot, 1, bytes, kBytes, &size);
        // Follows the rate and scale settings, and precedes the FIFO calls, which need a running
        // sensor to have anything to report.
        CALL(IMU_enable, slot, 1, true);
        CALL(IMU_getFIFOStatus, slot, 1, &number, &number);
        CALL(IMU_readPackets, slot, 1, kOne, &motion, &number);
    }

    void optical()
    {
        // One line with a single number, then two rows of fourteen values. It is loaded before a
        // site is chosen or its attenuation asked for.
        const TemporaryFile calibration{"1\n"
                                        "1,1,1,1,1,1,1,1,1,1,1,1,1,1\n"
                                        "1,1,1,1,1,1,1,1,1,1,1,1,1,1\n"};
        CALL(setOpticalCalibration, slot, 1, 1, calibration.name());
        CALL(setEmissionSite, slot, 1, 1, red638nm, 3);
        CALL(getEmissionSite, slot, 1, 1, red638nm, &number);
        CALL(getEmissionSiteAttenuation, slot, 1, 1, red638nm, 3, &real);
        CALL(setOpticalSwitchCalibration, slot, 1, 1, red638nm, 0, 7.0, 1.0);
        CALL(getOpticalSwitchCalibration, slot, 1, 1, red638nm, 0, &real, &real);
        CALL(disableEmissionPath, slot, 1, 1, red638nm);
    }

    /// Any probe.
    void handles()
    {
        // Walks down from slot to port, headstage, flex and probe. The variable object serves as
        // parent and as place for the child, so it ends up as the probe. The flex has its own
        // variable because it is needed again after the probe has been fetched.
        kr_handle_t station = nullptr;
        kr_handle_t flex = nullptr;
        kr_handle_t object = nullptr;
        CALL(GetSlotHandle, slot, &station);
        CALL(CreateCallback, &callback, station, ignorePacket, nullptr);
        CALL(GetPort, station, 1, &object);
        CALL(GetHeadStage, object, 0, &object);
        CALL(GetFlex, object, 0, &flex);
        CALL(GetProbe, flex, 0, &object);
        CALL(GetObjectName, object, text, kText);
        CALL(Open, object);
        CALL(destroyHandle, &callback);
        CALL(GetHardwareID, flex, &identity);
        // Stores the identity that was read one call earlier, so the flex should keep the one it
        // had.
        CALL(StoreHardwareID, flex, identity);
        CALL(Close, object);
    }

    // Public and static, unlike the other callbacks, so code outside can install it without a
    // Scripts object.
    static void ignoreLine(int, long long, const char*, const char*) {}

private:
    // These callbacks touch no member, so it does not matter to the scratch variables on which
    // thread they are called.
    static void ignorePacket(const kr_packet_t&, const void*) {}
    static void ignoreEvent(krsystemevent_t, const void*, const void*) {}
    static int carryOn(std::size_t) { return 1; }

    // Each Room both sizes a buffer and is passed to the exports with it, so changing one here
    // changes both together.
    static constexpr Room kOne{1};
    static constexpr Room kText{16};
    static constexpr Room kBytes{4};
    static constexpr Room kChannels{12};

    const Caller call;
    const int slot;

    // On the heap one by one, where the address sanitizer guards both ends of each.
    template <typename T>
    T* buffer(Room room = kOne)
    {
        // The empty braces zero the elements, so an export that reads a buffer before anything was
        // written sees zeros.
        const auto memory = std::shared_ptr<T[]>{new T[room.count]{}};
        // Shares ownership with the typed pointer, so the block is still released with delete[]
        // for T although the vector only knows void.
        m_buffers.emplace_back(memory, memory.get());
        return memory.get();
    }

    // Must stay above the members that call buffer(): members are initialized in order of
    // declaration, and buffer() adds to this vector. When the vector grows, the blocks themselves
    // do not move, so the pointers and references below stay valid.
    std::vector<std::shared_ptr<void>> m_buffers;
    char* text = buffer<char>(kText);
    std::uint8_t* bytes = buffer<std::uint8_t>(kBytes);
    std::int16_t* samples = buffer<std::int16_t>(kChannels);
    PacketInfo& info = *buffer<PacketInfo>();
    electrodePacket& record = *buffer<electrodePacket>();
    IMUPacket& motion = *buffer<IMUPacket>();
    basestationID& device = *buffer<basestationID>();

    kr_packet_t packet{{.sampleCount = 384, .format = 0xB1}};
    // One handle is enough, because each script that creates a callback destroys it before
    // returning.
    kr_handle_t callback = nullptr;
    bool flag{};
    // Where an export has two results of one type, both may go here, as in getAPIVersion, so the
    // value afterwards is not meaningful.
    int number{};
    double real{};
    std::uint32_t word{};
    std::uint64_t serial{};
    std::size_t size{};
    HardwareID identity{};
    firmware_Info firmware{};
    ftdi_driver_version_t driverVersion{};
    kr_diagstats streamStatistics{};
    kr_sourcestats sourceStatistics{};
    triggeredge_t edge{};
    ADCrange_t range{};
    kr_datamode_t dataMode{};
};

} // namespace Karvelonite::test

#undef CALL
