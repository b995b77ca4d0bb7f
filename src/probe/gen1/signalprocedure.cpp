/*
 * Runs the signal test, in which a test oscillator feeds the electrodes and the recording is
 * judged. SignalProcedure holds the steps that the probes share; each bist_Signal() puts them in
 * order and supplies the printed labels. startRecording() commits the configuration and starts the
 * acquisition, so it must come before the first capture, while a later change of bank needs only
 * another commit. The captures gather in one SignalRecording, which is judged once at the end.
 */
#include "probe/gen1/kr1probe.h"
#include "probe/gen1/uhd3probe.h"
#include "probe/selftest/capture.h"
#include "probe/selftest/signaltest.h"

namespace Karvelonite {

using namespace selftest;

namespace {

/// The steps of the signal test. Each prints its line, behind the label that the class gives it.
class SignalProcedure
{
public:
    SignalProcedure(gen1probe& target, const Origin& origin)
        : m_probe(target), m_recording(target, origin)
    {}

    void feedOscillatorToElectrodes(const char* enable, const char* route, const char* calibrate)
    {
        printLine(enable,
                  "Enable the HS oscillator: set the OSC_STDB bit in the CAL_MOD register to 1.");
        m_probe.setTestSignal(true);
        printLine(route, "Set the PIX_CAL bit in the CAL_MOD register to 1.");
        m_probe.setCalMode(TESTINPUT_PIX_CAL);
        printLine(calibrate, "Set the CAL bit in the OP_MODE register to 1. "
                             "Set the REC bit in the OP_MODE register to 1.");
        // One call stands for both bits that the text names, hence the joint label "4+5." in
        // kr1_probe.
        m_probe.setOpMode(OPMODE_CALIBRATION);
    }

    void connectBank(const char* label, int bank, int channels, const char* fullStop = ".")
    {
        printLine(label, "Connect all channels to the electrodes of bank ", bank,
                  "(API function 'selectElectrode')", fullStop);
        // The mask has a single bit, so binding also opens the switch to the bank used before. On
        // kr1_probe the channels visited must not include 191, which BindElectrode() refuses with
        // an exception.
        forRecordingChannels(channels,
                             [&](int channel) { m_probe.BindElectrode(channel, {0, bit(bank)}); });
    }

    void startRecording(const char* reference, const char* gain)
    {
        constexpr int kGain50 = 0;
        printLine(reference, "Set all channels to use the external reference input"
                             "(API function 'setReference').");
        useExternalReference(m_probe, probe::kChannelCount);
        printLine(gain, "Set the AP gain of all channels to 50"
                        "(API function 'setGain', parameter apgain = 0).");
        useGainCode(m_probe, probe::kChannelCount, kGain50);
        // This also commits the electrodes bound beforehand, so the first connectBank() needs no
        // commit of its own.
        m_probe.CommitConfiguration(false);
        startAcquisition(m_probe);
    }

    /// By the end of the wait, the queue has dropped all that came before it.
    void settleAndCapture(const char* wait, const char* acquire, int channels,
                          const char* remark = "")
    {
        constexpr auto kSettling = 10s;
        printLine(wait, "Wait for 10 seconds.");
        wait_with_dots(kSettling);
        printLine(acquire, "Acquire a set of data(0.1sec)", remark, ".");
        m_recording.capture(channels);
    }

    template <typename Steps>
    void run(const char* first, Steps&& steps, const char* last)
    {
        constexpr std::string_view kInitialize =
            "Configure the probe to the default settings(API function 'initialize')";
        printLine(first, kInitialize);
        // The closing line is printed inside the callback, before measureFromDefaults() returns.
        // The verdict comes after that, so a failed one cannot cut the measurement short.
        measureFromDefaults(m_probe, [&] {
            steps();
            printLine(last, kInitialize, ".");
        });
        m_recording.judge();
    }

private:
    gen1probe& m_probe;
    SignalRecording m_recording;
};

} // namespace

void kr1_probe::bist_Signal()
{
    constexpr int kHalfBank = kChannelCount / 2;

    open();
    SignalProcedure procedure{*this, here()};
    const auto steps = [&] {
        procedure.feedOscillatorToElectrodes("2.", "3.", "4+5.");
        procedure.connectBank("6.", 0, kChannelCount);
        procedure.startRecording("7.", "8.");
        procedure.settleAndCapture("9.", "10.", kChannelCount);

        procedure.connectBank("11.", 1, kChannelCount, /*fullStop*/ "");
        CommitConfiguration(false);
        procedure.settleAndCapture("12.", "13.", kChannelCount);

        // Bank C reaches only channels 0 to 191; binding more would throw WRONG_BANK. The upper
        // channels stay on bank B, so the capture is limited to the lower 192. The printed remark
        // counts from one: its 193 is channel 192.
        procedure.connectBank("14.", 2, kHalfBank);
        CommitConfiguration(false);
        procedure.settleAndCapture("15.", "16.", kHalfBank,
                                   "; discard data for channels 193 - 384");
    };
    procedure.run("1.", steps, "17.");
}

void uhd3_probe::bist_Signal()
{
    open();
    printLine("1. Set default ADC calibration parameters");
    // This stands outside run(), so it happens once, ahead of the step that restores the defaults.
    setDefaultADCCalibration();

    SignalProcedure procedure{*this, here()};
    const auto steps = [&] {
        procedure.feedOscillatorToElectrodes("3. ", "4. ", "5. ");
        procedure.startRecording("6. ", "7. ");
        procedure.settleAndCapture("8. ", "9. ", kChannelCount);
    };
    procedure.run("2. ", steps, "10. ");
}

} // namespace Karvelonite
