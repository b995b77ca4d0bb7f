// What the USB box arms and triggers: the acquisition and the wave player.

#include "basestation/usb/box.h"
#include "core/scopeexit.h"
#include "core/wait.h"

namespace Karvelonite {
namespace {

constexpr std::uint32_t kArm = bit(0);
constexpr std::uint32_t kStart = bit(1);
constexpr std::uint32_t kSoftwareTrigger1 = bit(2);
constexpr std::uint32_t kSoftwareTrigger2 = bit(3);

constexpr auto kHandshakeTimeout = 1s;
constexpr unsigned kWordsOf32Bits = 0;
constexpr std::size_t kMostWaveSamples = 0xFF'FFFF;

/// Repeats a command until the box shows its bit.
void handshake(regIO& io, std::uint32_t command, std::string_view awaited, const Origin& origin)
{
    const auto isTaken = [&] {
        io.Write(boxreg::command, command);
        return io.Read(boxreg::command) & command;
    };
    pollUntil(kHandshakeTimeout, awaited, isTaken, origin);
}

} // namespace

void bs_dorvak_multiprobe::ArmSystem()
{
    handshake(io(), kArm, "the box to arm", {"bs_dorvak_multiprobe::impl", "ArmSystem"});
}

void bs_dorvak_multiprobe::Start()
{
    handshake(io(), kStart, "the box to start", {"bs_dorvak_multiprobe::impl", "Start"});
    io().Read(boxreg::command);
}

void bs_dorvak_multiprobe::MuteAcquisitionTrigger(bool enable)
{
    switchGate(SM_Output_AcquisitionTrigger, boxreg::acquisitionMuted, enable,
               /*heedsInversion*/ true);
}

void bs_dorvak_multiprobe::MuteWaveplayerTrigger(bool enable)
{
    switchGate(SM_Output_WavePlayerTrigger, boxreg::wavePlayerMuted, enable,
               /*heedsInversion*/ false);
}

/// Switching the gate makes an edge on the line, so the trigger looks for the other edge meanwhile.
void bs_dorvak_multiprobe::switchGate(SwitchMatrix::Output trigger, Field muted, bool enable,
                                      bool heedsInversion)
{
    const triggeredge_t edge = m_matrix.getOutputTriggerEdge(trigger).value_or(TRIGGER_EDGE_2);
    const auto restoreEdge = [&] { m_matrix.setOutputTriggerEdge(trigger, edge); };
    const bool inverted = heedsInversion && m_matrix.getInversion(trigger);
    const ScopeFailure undo{
        [&] { restoreWithRetries(here(), "Could not restore the trigger edge", restoreEdge); }};

    m_matrix.setOutputTriggerEdge(trigger, inverted != enable ? TRIGGER_EDGE_2 : TRIGGER_EDGE_1);
    io().modify(muted, !enable);
    restoreEdge();
}

void bs_dorvak_multiprobe::SignalSWTrigger(swtriggerflags_t flags)
{
    here().trace("Software Trigger. Flags = h", hex(flags));
    const std::uint32_t command = (flags & SW_TRIGGER_1 ? kSoftwareTrigger1 : 0) |
                                  (flags & SW_TRIGGER_2 ? kSoftwareTrigger2 : 0);
    if (command != 0)
        io().Write(boxreg::command, command);
}

bool bs_dorvak_multiprobe::OnStartStream()
{
    constexpr Origin origin{"bs_dorvak_multiprobe", "EnableStream"};

    StreamLoad load = TryGetOpenPort(kWordsOf32Bits);
    if (m_adc.isStreamEnabled())
        load.add(m_adc.sink(), /*packed*/ false, /*adcMode*/ false, kWordsOf32Bits);
    origin.trace("Packet payload size: ", load.payload, " bytes");
    origin.trace("Required bandwidth: ", load.bandwidth / 1024, " kb/s");
    streamProcessor()->Reset();
    if (load.sources == 0) {
        origin.warning("No active/open datastreams, stream disabled");
        return false;
    }

    origin.trace("Mute acquisition trigger.");
    MuteAcquisitionTrigger(false);
    origin.trace("Arm system");
    ArmSystem();
    const std::uint8_t session = beginSession(boxreg::session);
    origin.trace("Set new session ID [ID: ", session, "]");
    startReceiving(load);
    origin.trace("Unmute acquisition trigger.");
    MuteAcquisitionTrigger(true);
    return true;
}

void bs_dorvak_multiprobe::OnStopStream()
{
    MuteAcquisitionTrigger(false);
    stopReceiving();
}

void bs_dorvak_multiprobe::WavePlayer_WriteBuffer(std::span<const std::int16_t> samples)
{
    if (samples.size() > kMostWaveSamples)
        fail(PARAMETER_INVALID,
             "len exceeds maximum amount of waveplayer samples: ", kMostWaveSamples);
    if (samples.size() % 2 != 0)
        fail(PARAMETER_INVALID, "waveform data must be even number of samples.");

    here().trace("Upload ", samples.size(), " wave samples.");
    // A failed upload leaves parts of two waves in the memory, which must not be played.
    m_hasWave = false;
    io().Write(boxreg::waveMemory,
               {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()},
               Addressing::advancing);
    io().Write(boxreg::waveSampleCount, static_cast<std::uint32_t>(samples.size()));
    m_hasWave = true;
}

void bs_dorvak_multiprobe::WavePlayer_Arm(bool repeat)
{
    MuteWaveplayerTrigger(false);
    here().trace("Configure DAC0 as waveplayer output channel");
    if (!m_hasWave)
        fail(NODATA, "No sample data available to arm waveplayer. Use WavePlayer_WriteBuffer");
    if (io().read(boxreg::waveRunning))
        Start();

    m_dacs.connectWavePlayer();
    io().Write(boxreg::waveBase, boxreg::waveMemory);
    io().modify(boxreg::waveRepeats, repeat);
    Start();
    MuteWaveplayerTrigger(true);
}

void bs_dorvak_multiprobe::stopWavePlayer()
{
    MuteWaveplayerTrigger(false);
    Start();
}

} // namespace Karvelonite
