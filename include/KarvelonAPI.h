/// @file
/// The public interface of KarvelonAPI.
///
/// @mainpage KarvelonAPI
///
/// KarvelonAPI drives neural-recording hardware. A *basestation* (a PXIe card or a USB box) has
/// *ports*; a port leads to a *headstage*; each *dock* of a headstage takes a *flex* with its
/// *probe*. Everything is declared in KarvelonAPI.h, in the namespace Karvelonite.
///
/// A recording goes: `mapBS` (USB box only), `openBS`, `openProbe`, `init`, `selectElectrode` and
/// `setReference`, `writeProbeConfiguration`, `arm`, `setSWTrigger`, `readPackets`, `closeBS`.
///
/// @section addressing Addresses and common results
///
/// `slot` is 0 to 31; `port` and `dock` are counted from 1; channels, shanks and banks from 0.
/// A call walks from the slot as far as its address goes. An empty slot makes it first try again
/// what failed in earlier scans and could fill it (see the system group). If it needs a headstage
/// that is not yet known, it opens the basestation and the port and detects it. A headstage with
/// one dock takes any other dock number for 1, with a warning.
///
/// A call gives `SUCCESS`, one of the codes listed with it or with its group, or one of these:
///
/// | result           | cause                                                         |
/// |------------------|---------------------------------------------------------------|
/// | `NO_SLOT`        | the slot is empty or out of range                             |
/// | `WRONG_PORT`     | the basestation has no such port                              |
/// | `NO_LINK`        | no headstage answers on the port                              |
/// | `WRONG_DOCK_ID`  | the headstage has no such dock; an unknown one has none       |
/// | `NO_FLEX`        | there is no flex at the dock                                  |
/// | `NO_PROBE`       | the flex has no probe, or the probe does not answer           |
/// | `NOTSUPPORTED`   | this basestation, headstage or probe lacks the function       |
/// | `IO_ERROR`       | a USB or PCIe transfer failed                                 |
/// | `UART_ACK_ERROR` | the headstage link did not acknowledge a transfer             |
/// | `TIMEOUT`        | the hardware did not answer, or did not become ready, in time |
/// | `OUTOFMEMORY`    | memory ran out                                                |
/// | `FAILED`         | anything else, such as a full handle table                    |
///
/// Most failures also log an error line, which `getLastErrorMessage` returns. A failure that logs
/// none, as the calls concerned say, leaves the last error as it was: getLastErrorMessage() then
/// tells of an earlier failure. No exception ever leaves the library.
///
/// @section pointers Null pointers and text
///
/// - An output for a value may be null: the call runs as usual and does not write it.
/// - A call that counts what it moved (`readPackets`, `readPacket`, `readElectrodeData`,
///   `ADC_readPackets`, `IMU_readPackets`, `IMU_DfuRead`, `IMU_DfuWrite`, `unpackData`) counts 0
///   when it fails.
/// - An output marked *(null: no-op)* is what the call exists for: given null, the call returns
///   `SUCCESS` at once, without even checking its address.
/// - A null pointer that a call cannot do without (a file name, samples to upload or unpack,
///   records to fill from a queue, a packet callback) gives `PARAMETER_INVALID`.
/// - Text is cut to `size - 1` characters and ends in a NUL. A null buffer or a size of 0 copies
///   nothing.
/// - Product numbers are the exception: `readBSCPN`, `readHSPN`, `readFlexPN` and `readProbePN`
///   copy min(`size`, 40) bytes of the field as they are and **add no NUL**.
///
/// @section threads Threads
///
/// A basestation's calls take no global lock. Drive each basestation from one thread at a time, and
/// serialise across basestations the calls that create or destroy objects: the first use of a port
/// or dock, opening, closing, and creating or destroying a callback. This is the *basestation
/// rule*. Each group of functions says whether it follows it.
///
/// A call on an empty slot may be made beside calls on other slots from other threads: what it
/// tries again only fills empty slots, such tries are serialised among themselves, and a call on
/// the slot being filled finds it empty or whole. One that finds it whole uses that basestation.
/// scanBS(), mapBS() and unmapBS(), and the event handlers that they call, can close and free a
/// basestation, so serialise them with every call that uses its slot, a callback's included.
///
/// A packet callback, and the log callback on a stream thread, may call the system group
/// (getDeviceList(), createSystemEventCallback() and destroying its handle, a call on an empty
/// slot) and the parameters. While a call waits for a stream thread, to stop its stream or to
/// change its callbacks, it lets go of the system's lock, so such a callback never waits for the
/// call that waits for it. A call on an empty slot made from a packet callback, or from the log
/// callback on any thread, finds the slot as it is and tries nothing again, since another thread
/// may be about to fill that slot or free what would fill it. One that finds its slot whole uses
/// that basestation, which a scan or mapping on another thread may have put there just now, and
/// whose handlers can still free it: keep them away from the slots that the callback calls. A
/// callback does wait while another thread scans or maps, which holds that lock for as long as it
/// activates a device, seconds at times, and its stream waits meanwhile. Keep such calls out of a
/// callback that must keep up.
///
/// @section twins Other languages
///
/// Every function whose name does not already start with `kr_` is also exported, unmangled, as
/// `kr_` followed by its name, with the same parameters and result: `kr_openBS`, `kr_arm`. The
/// twelve handle functions whose names do start with it, kr_Open() to kr_UnpackData(), have no
/// twin: they are exported only under their C++ names.

#pragma once

#include <cstddef>
#include <cstdint>

/// @def KARVELON_API
/// Marks an exported function. Define `KARVELON_STATIC` when linking the library statically.
#if defined(_WIN32)
#if defined(KARVELON_BUILDING)
#define KARVELON_API __declspec(dllexport)
#elif defined(KARVELON_STATIC)
#define KARVELON_API
#else
#define KARVELON_API __declspec(dllimport)
#endif
#else
#define KARVELON_API __attribute__((visibility("default")))
#endif

/// The types and functions of KarvelonAPI.
namespace Karvelonite {

/// @defgroup types Types
/// Result codes, settings and records. Values and layouts are part of the binary interface.
/// @{

/// The result of a call. getErrorMessage() gives its name. Reserved codes are never returned.
enum KR_ErrorCode : std::int32_t
{
    SUCCESS = 0,               ///< The call succeeded.
    FAILED = 1,                ///< A failure without a code of its own.
    ALREADY_OPEN = 2,          ///< The operation needs a closed port.
    NOT_OPEN = 3,              ///< Reserved.
    IIC_ERROR = 4,             ///< Reserved.
    VERSION_MISMATCH = 5,      ///< Reserved.
    PARAMETER_INVALID = 6,     ///< An argument is out of range, unknown or null.
    UART_ACK_ERROR = 7,        ///< The headstage link did not acknowledge a transfer.
    TIMEOUT = 8,               ///< The hardware did not answer or become ready in time.
    WRONG_CHANNEL = 9,         ///< The probe has no such channel.
    WRONG_BANK = 10,           ///< The electrode bank is not allowed.
    WRONG_REF = 11,            ///< The reference is not allowed.
    WRONG_INTREF = 12,         ///< The internal-reference bank is not allowed.
    CSV_READ_ERROR = 13,       ///< A calibration file is malformed.
    BIST_ERROR = 14,           ///< A self-test failed.
    FILE_OPEN_ERROR = 15,      ///< A file could not be opened.
    READBACK_ERROR = 16,       ///< A register read back a different value.
    READBACK_ERROR_FLEX = 17,  ///< Reserved.
    READBACK_ERROR_HS = 18,    ///< Reserved.
    READBACK_ERROR_BSC = 19,   ///< Reserved.
    TIMESTAMPNOTFOUND = 20,    ///< Reserved.
    FILE_IO_ERR = 21,          ///< Reserved.
    OUTOFMEMORY = 22,          ///< Memory ran out.
    LINK_IO_ERROR = 23,        ///< Reserved.
    NO_LOCK = 24,              ///< Reserved.
    WRONG_AP = 25,             ///< The AP gain code is out of range.
    WRONG_LFP = 26,            ///< The LFP gain code is out of range.
    ERROR_SR_CHAIN = 27,       ///< A shift-register chain failed to upload or read back.
    IO_ERROR = 30,             ///< A USB or PCIe transfer failed.
    NO_SLOT = 31,              ///< The slot is empty or out of range.
    WRONG_SLOT = 32,           ///< The slot to map into is out of range.
    WRONG_PORT = 33,           ///< The basestation has no such port.
    STREAM_EOF = 34,           ///< Reserved.
    HDRERR_MAGIC = 35,         ///< Reserved.
    HDRERR_CRC = 36,           ///< Reserved.
    WRONG_PROBESN = 37,        ///< The calibration file belongs to another probe.
    PROGRAMMINGABORTED = 39,   ///< A firmware update was aborted.
    WRONG_DOCK_ID = 41,        ///< The dock number is out of range.
    NO_BSCONNECT = 43,         ///< Reserved.
    NO_LINK = 44,              ///< No headstage answers on the port.
    NO_FLEX = 45,              ///< There is no flex at the dock.
    NO_PROBE = 46,             ///< The flex has no probe, or the probe does not answer.
    NO_HST = 47,               ///< There is no headstage tester.
    WRONG_ADC = 48,            ///< The probe has no such ADC.
    WRONG_SHANK = 49,          ///< The shank is not allowed.
    UNKNOWN_STREAMSOURCE = 50, ///< The probe has no such stream.
    ILLEGAL_HANDLE = 51,       ///< The handle names no object.
    OBJECT_MISMATCH = 52,      ///< The handle names an object of another kind.
    WRONG_DACCHANNEL = 53,     ///< The DAC channel is out of range.
    WRONG_ADCCHANNEL = 54,     ///< The auxiliary ADC channel is out of range.
    NODATA = 55,               ///< The wave player has no samples.
    PROGRAMMING_FAILED = 56,   ///< The flash differs from what was programmed.
    NO_IMU = 57,               ///< The headstage has no motion sensor.
    NOTSUPPORTED = 254,        ///< This hardware lacks the function.
    NOTIMPLEMENTED = 255,      ///< The function is not implemented on this platform.
};

/// Names a device object or a callback for as long as that lives. Values are reused afterwards.
using kr_handle_t = void*;

/// The kind of a basestation.
enum kr_platform_t : std::int32_t
{
    KR_PLATFORM_PXI = 1, ///< A PXIe card.
    KR_PLATFORM_USB = 2, ///< A USB box.
};

/// Identifies a basestation, whether or not it is in a slot.
struct basestationID
{
    kr_platform_t platform; ///< The kind of device.
    std::int32_t id;        ///< A card's PCIe device index (0 to 15), or a box's serial number.
};

/// A setting of the whole library.
enum kr_parameter_t : std::int32_t
{
    /// Stream latency, 20 to 250000 microseconds, 132 by default. Sizes the buffers at arm().
    KR_PARAM_STREAM_LATENCY_US = 1,
    /// Non-zero: gain corrections are sent to the basestation with their sign flipped.
    KR_PARAM_NEGATE_GAIN_CORRECTION = 7,
    /// Non-zero: a calibration file is accepted whichever probe it names. Cannot be read back.
    KR_PARAM_SKIP_PROBE_SN_CHECK = 4096,
};

/// What happened to a basestation. One that is mapped as it is found reports the mapping first.
enum krsystemevent_t : std::int32_t
{
    KR_SYSTEM_EVENT_DETECTED = 1, ///< A scan found it.
    KR_SYSTEM_EVENT_LOST = 2,     ///< A scan no longer finds it.
    KR_SYSTEM_EVENT_MAPPED = 3,   ///< It was put into a slot.
    KR_SYSTEM_EVENT_UNMAPPED = 4, ///< It is being taken out of its slot.
};

/// A version of the FTDI D3XX driver.
struct ftdi_driver_version_t
{
    std::uint32_t major; ///< Major version.
    std::uint32_t minor; ///< Minor version.
    std::uint32_t build; ///< Build number.
};

/// The firmware that a basestation or a connect board runs.
struct firmware_Info
{
    std::uint32_t major; ///< Major version.
    std::uint32_t minor; ///< Minor version.
    std::uint32_t build; ///< Build number.
    char name[32];       ///< Name of the image, NUL-terminated.
};

#pragma pack(push, 1)

/// The identity of a board, headstage, flex or probe. Packed. Fields it does not store read as 0.
struct HardwareID
{
    std::uint8_t majorVersion;  ///< Major version.
    std::uint8_t minorVersion;  ///< Minor version.
    std::uint64_t serialNumber; ///< Serial number.
    char productNumber[40];     ///< NUL-terminated only when shorter than 40 characters.
};

/// One record of the motion sensor. Packed.
struct IMUPacket
{
    std::uint32_t timestamp; ///< The packet's timestamp.
    std::uint8_t status;     ///< The packet's status bits.
    std::uint8_t sample[16]; ///< The sensor's sample block: payload bytes 0 to 15.
    std::uint32_t word16;    ///< Payload bytes 16 to 19.
    std::uint16_t word20;    ///< Payload bytes 20 and 21.
};

#pragma pack(pop)

/// The header of a stream packet, as the basestation sends it.
struct PacketHeader
{
    std::uint32_t magic;       ///< Always 0xF00BABE1.
    std::uint16_t sampleCount; ///< Samples in the payload.
    std::uint8_t session;      ///< Bits 7-4: the acquisition's number, advanced by each arm().
    std::uint8_t format;       ///< Bit 0: packed; bit 1: unsigned; bits 7-4: sample width - 1.
    std::uint32_t timestamp;   ///< The packet's timestamp.
    std::uint8_t status;       ///< Status bits.
    std::uint8_t sourceID;     ///< The stream source that sent the packet.
    std::uint16_t crc;         ///< CRC-16/CCITT-FALSE of the first seven words, high bytes first.
};

/// A stream packet.
struct kr_packet_t
{
    PacketHeader header;        ///< Describes the payload.
    std::uint8_t payload[3072]; ///< The samples as sent; see unpackData().
};

/// Describes one packet that was read from a queue.
struct PacketInfo
{
    std::uint32_t timestamp;   ///< The packet's timestamp.
    std::uint16_t status;      ///< The packet's status bits.
    std::uint16_t sampleCount; ///< Samples that the packet held, however many were asked for.
};

/// Twelve AP sample sets of a first-generation probe, with their LFP sample set.
struct electrodePacket
{
    std::uint32_t timestamp[12]; ///< The timestamp of each AP set.
    std::int16_t ap[12][384];    ///< AP samples, by set and channel.
    std::int16_t lfp[384];       ///< LFP samples, by channel.
    std::uint16_t status[12];    ///< The status bits of each AP set.
};

/// Counters of a basestation's whole stream.
struct kr_diagstats
{
    std::uint64_t bytesReceived; ///< Raw bytes received.
    std::uint32_t packets;       ///< Packets with a good header, earlier acquisitions' included.
    std::uint32_t reserved0;     ///< Always 0.
    std::uint32_t magicErrors;   ///< Headers rejected for their magic word.
    std::uint32_t crcErrors;     ///< Headers rejected for their CRC, or for an oversized payload.
    std::uint32_t statusBit2;    ///< Packets with status bit 2 set.
    std::uint32_t statusBit3;    ///< Packets with status bit 3 set.
    std::uint32_t statusBit4;    ///< Packets with status bit 4 set.
    std::uint32_t statusBit5;    ///< Packets with status bit 5 set.
    std::uint32_t statusBit7;    ///< Packets with status bit 7 set.
    std::uint32_t reserved1;     ///< Always 0.
};

/// Counters of one stream source in the current acquisition.
struct kr_sourcestats
{
    std::uint32_t lastTimestamp; ///< Timestamp of the latest packet.
    std::uint32_t packets;       ///< Packets received.
    std::uint32_t samples;       ///< Samples in those packets.
    std::uint32_t reserved;      ///< Always 0.
};

/// Receives a packet on the stream thread. The packet is valid only during the call.
///
/// The stream waits for the callback, so return quickly. For the same basestation, do not create
/// or destroy callbacks, open or close anything, arm, or read or reset the stream statistics: each
/// of these waits for the callback. The callback may call the system group, as the log callback
/// may (see @ref threads), also while another thread closes this basestation.
using kr_packetcallback_t = void (*)(const kr_packet_t& packet, const void* user);

/// Receives a system event. `data` points to the basestationID of the device concerned.
using kr_systemeventcallback_t = void (*)(krsystemevent_t event, const void* data,
                                          const void* user);

/// Receives a log line. `time` is in seconds since 1970-01-01 UTC; `function` may be null.
using kr_logcallback_t = void (*)(int level, long long time, const char* function,
                                  const char* message);

/// Receives the progress of a firmware update. Returns 0 to abort it.
using kr_progresscallback_t = int (*)(std::size_t bytesWritten);

/// Software triggers, as flags.
enum swtriggerflags_t : std::uint32_t
{
    SW_TRIGGER_1 = 2, ///< Fires `SM_Input_SWTrigger1`.
    SW_TRIGGER_2 = 4, ///< Fires `SM_Input_SWTrigger2` (USB box).
};

/// The edge to which a trigger output responds.
enum triggeredge_t : std::int32_t
{
    TRIGGER_EDGE_1 = 1, ///< The opposite of the default edge.
    TRIGGER_EDGE_2 = 2, ///< The default edge, set by openBS().
};

/// A signal that the switch matrix can route.
enum switchmatrixinput_t : std::int32_t
{
    SM_Input_SWTrigger1 = 0x01000001,   ///< Software trigger 1.
    SM_Input_SWTrigger2 = 0x01000002,   ///< Software trigger 2 (USB box).
    SM_Input_SMA1 = 0x01000006,         ///< SMA connector (USB box, board version 4 or later).
    SM_Input_SMATrigger = 0x01000007,   ///< SMA, to the acquisition trigger or PXI 0 to 6 (PXIe).
    SM_Input_SMAStatus = 0x01000008,    ///< SMA, to the status bit or PXI 7 (PXIe).
    SM_Input_PXI0 = 0x01000010,         ///< Backplane trigger line 0 (PXIe).
    SM_Input_PXI1 = 0x01000011,         ///< Backplane trigger line 1 (PXIe).
    SM_Input_PXI2 = 0x01000012,         ///< Backplane trigger line 2 (PXIe).
    SM_Input_PXI3 = 0x01000013,         ///< Backplane trigger line 3 (PXIe).
    SM_Input_PXI4 = 0x01000014,         ///< Backplane trigger line 4 (PXIe).
    SM_Input_PXI5 = 0x01000015,         ///< Backplane trigger line 5 (PXIe).
    SM_Input_PXI6 = 0x01000016,         ///< Backplane trigger line 6 (PXIe).
    SM_Input_PXI7 = 0x01000017,         ///< Backplane trigger line 7 (PXIe).
    SM_Input_ADC0 = 0x01000020,         ///< Comparator of ADC channel 0 (USB box).
    SM_Input_ADC1 = 0x01000021,         ///< Comparator of ADC channel 1 (USB box).
    SM_Input_ADC2 = 0x01000022,         ///< Comparator of ADC channel 2 (USB box).
    SM_Input_ADC3 = 0x01000023,         ///< Comparator of ADC channel 3 (USB box).
    SM_Input_ADC4 = 0x01000024,         ///< Comparator of ADC channel 4 (USB box).
    SM_Input_ADC5 = 0x01000025,         ///< Comparator of ADC channel 5 (USB box).
    SM_Input_ADC6 = 0x01000026,         ///< Comparator of ADC channel 6 (USB box).
    SM_Input_ADC7 = 0x01000027,         ///< Comparator of ADC channel 7 (USB box).
    SM_Input_ADC8 = 0x01000028,         ///< Comparator of ADC channel 8 (USB box).
    SM_Input_ADC9 = 0x01000029,         ///< Comparator of ADC channel 9 (USB box).
    SM_Input_ADC10 = 0x0100003A,        ///< Comparator of ADC channel 10 (USB box).
    SM_Input_ADC11 = 0x0100003B,        ///< Comparator of ADC channel 11 (USB box).
    SM_Input_SyncClk = 0x01000040,      ///< The internal sync clock.
    SM_Input_TimeStampClk = 0x01000041, ///< The timestamp clock, to the SMA only (USB box).
    SM_Input_Line42 = 0x01000042,       ///< A further line, routed like the others (USB box).
};

/// A destination that the switch matrix can drive.
enum switchmatrixoutput_t : std::int32_t
{
    SM_Output_SMA = 0x02000001,                ///< SMA connector (PXIe).
    SM_Output_AcquisitionTrigger = 0x02000002, ///< Starts an armed acquisition.
    SM_Output_StatusBit = 0x02000003,          ///< The status bit in the stream.
    SM_Output_PXI0 = 0x02000004,               ///< Backplane trigger line 0 (PXIe).
    SM_Output_PXI1 = 0x02000005,               ///< Backplane trigger line 1 (PXIe).
    SM_Output_PXI2 = 0x02000006,               ///< Backplane trigger line 2 (PXIe).
    SM_Output_PXI3 = 0x02000007,               ///< Backplane trigger line 3 (PXIe).
    SM_Output_PXI4 = 0x02000008,               ///< Backplane trigger line 4 (PXIe).
    SM_Output_PXI5 = 0x02000009,               ///< Backplane trigger line 5 (PXIe).
    SM_Output_PXI6 = 0x0200000A,               ///< Backplane trigger line 6 (PXIe).
    SM_Output_PXI7 = 0x0200000B,               ///< Backplane trigger line 7 (PXIe).
    SM_Output_SMA1 = 0x02000010,               ///< SMA connector (USB box).
    SM_Output_DAC0 = 0x02000020,               ///< Digital drive of DAC 0 (USB box).
    SM_Output_DAC1 = 0x02000021,               ///< Digital drive of DAC 1 (USB box).
    SM_Output_DAC2 = 0x02000022,               ///< Digital drive of DAC 2 (USB box).
    SM_Output_DAC3 = 0x02000023,               ///< Digital drive of DAC 3 (USB box).
    SM_Output_DAC4 = 0x02000024,               ///< Digital drive of DAC 4 (USB box).
    SM_Output_DAC5 = 0x02000025,               ///< Digital drive of DAC 5 (USB box).
    SM_Output_DAC6 = 0x02000026,               ///< Digital drive of DAC 6 (USB box).
    SM_Output_DAC7 = 0x02000027,               ///< Digital drive of DAC 7 (USB box).
    SM_Output_DAC8 = 0x02000028,               ///< Digital drive of DAC 8 (USB box).
    SM_Output_DAC9 = 0x02000029,               ///< Digital drive of DAC 9 (USB box).
    SM_Output_DAC10 = 0x0200002A,              ///< Digital drive of DAC 10 (USB box).
    SM_Output_DAC11 = 0x0200002B,              ///< Digital drive of DAC 11 (USB box).
    SM_Output_WavePlayerTrigger = 0x02000040,  ///< Starts the armed wave player (USB box).
};

/// The input range of the USB box's auxiliary ADC.
enum ADCrange_t : std::int32_t
{
    ADC_RANGE_2_5V = 0, ///< -2.5 V to 2.5 V.
    ADC_RANGE_5V = 1,   ///< -5 V to 5 V, the default.
    ADC_RANGE_10V = 2,  ///< -10 V to 10 V.
};

/// What a port makes of its probe's data.
enum kr_datamode_t : std::int32_t
{
    DATAMODE_OFF = 0,       ///< The mode of a closed port.
    DATAMODE_ELECTRODE = 1, ///< A packet holds a sample of every channel. Set when a port opens.
    DATAMODE_ADC = 2,       ///< A packet holds a sample of each of the probe's ADCs.
};

/// A full-scale setting of the accelerometer.
enum accelerometer_scale_t : std::int32_t
{
    ACCELEROMETER_SCALE_0 = 0, ///< Scale 0.
    ACCELEROMETER_SCALE_1 = 1, ///< Scale 1.
    ACCELEROMETER_SCALE_2 = 2, ///< Scale 2.
    ACCELEROMETER_SCALE_3 = 3, ///< Scale 3.
};

/// A full-scale setting of the gyroscope.
enum gyroscope_scale_t : std::int32_t
{
    GYROSCOPE_SCALE_0 = 0, ///< Scale 0.
    GYROSCOPE_SCALE_1 = 1, ///< Scale 1.
    GYROSCOPE_SCALE_2 = 2, ///< Scale 2.
    GYROSCOPE_SCALE_3 = 3, ///< Scale 3.
};

/// A light path of the optical headstage.
enum wavelength_t : std::int32_t
{
    blue450nm = 0, ///< 450 nm.
    red638nm = 1,  ///< 638 nm.
};

/// One of a probe's streams. A 2C probe has four, one per base: pass the base's number, 0 to 3.
enum streamsource_t : std::int32_t
{
    SOURCE_AP = 0,  ///< The action-potential band, or a single-stream probe's only stream.
    SOURCE_LFP = 1, ///< The local-field-potential band of a first-generation probe.
};

/// What a channel is measured against.
enum channelreference_t : std::int32_t
{
    REF_EXT = 0,     ///< The external reference.
    REF_TIP = 1,     ///< The tip of a shank.
    REF_INT = 2,     ///< The internal reference of first-generation and kr2m probes.
    REF_INT_ALT = 3, ///< The internal reference of 2B and 2C probes.
    REF_NONE = 255,  ///< No reference.
};

/// Electrode banks, as a mask: bank n is bit n. Cast a combination back to this type.
enum electrodebanks_t : std::uint32_t
{
    BANK_NONE = 0,  ///< Disconnected.
    BANK_A = 0x001, ///< Bank 0.
    BANK_B = 0x002, ///< Bank 1.
    BANK_C = 0x004, ///< Bank 2.
    BANK_D = 0x008, ///< Bank 3.
    BANK_E = 0x010, ///< Bank 4.
    BANK_F = 0x020, ///< Bank 5.
    BANK_G = 0x040, ///< Bank 6.
    BANK_H = 0x080, ///< Bank 7.
    BANK_I = 0x100, ///< Bank 8.
    BANK_J = 0x200, ///< Bank 9.
    BANK_K = 0x400, ///< Bank 10.
    BANK_L = 0x800, ///< Bank 11.
};

/// The electrode columns that a uhd2 probe uses.
enum columnpattern_t : std::int32_t
{
    COLUMNPATTERN_0 = 0,   ///< Pattern 0.
    COLUMNPATTERN_1 = 1,   ///< Pattern 1.
    COLUMNPATTERN_ALL = 2, ///< Both patterns, the default.
};

/// The operating mode of a probe.
enum probe_opmode_t : std::int32_t
{
    OPMODE_RECORDING = 0,    ///< Normal recording.
    OPMODE_CALIBRATION = 1,  ///< Calibration.
    OPMODE_DIGITAL_TEST = 2, ///< The digital test mode that bistPSB() uses.
};

/// The calibration input of a probe.
enum testinputmode_t : std::int32_t
{
    TESTINPUT_PIX_CAL = 0, ///< Pixel calibration: bit 7 of the probe's CAL_MOD register.
    TESTINPUT_CH_CAL = 1,  ///< Channel calibration: bit 6 of CAL_MOD.
    TESTINPUT_NONE = 2,    ///< No calibration input.
    TESTINPUT_BIT5 = 3,    ///< The input that bit 5 of CAL_MOD selects.
};

/// @}

/// @cond
static_assert(sizeof(basestationID) == 8, "binary interface");
static_assert(offsetof(basestationID, id) == 4, "binary interface");
static_assert(sizeof(ftdi_driver_version_t) == 12, "binary interface");
static_assert(offsetof(ftdi_driver_version_t, build) == 8, "binary interface");
static_assert(sizeof(firmware_Info) == 44, "binary interface");
static_assert(offsetof(firmware_Info, name) == 12, "binary interface");
static_assert(sizeof(HardwareID) == 50, "binary interface");
static_assert(offsetof(HardwareID, serialNumber) == 2, "binary interface");
static_assert(offsetof(HardwareID, productNumber) == 10, "binary interface");
static_assert(sizeof(IMUPacket) == 27, "binary interface");
static_assert(offsetof(IMUPacket, sample) == 5, "binary interface");
static_assert(offsetof(IMUPacket, word16) == 21, "binary interface");
static_assert(offsetof(IMUPacket, word20) == 25, "binary interface");
static_assert(sizeof(PacketHeader) == 16, "binary interface");
static_assert(offsetof(PacketHeader, sampleCount) == 4, "binary interface");
static_assert(offsetof(PacketHeader, format) == 7, "binary interface");
static_assert(offsetof(PacketHeader, timestamp) == 8, "binary interface");
static_assert(offsetof(PacketHeader, sourceID) == 13, "binary interface");
static_assert(offsetof(PacketHeader, crc) == 14, "binary interface");
static_assert(sizeof(kr_packet_t) == 3088, "binary interface");
static_assert(offsetof(kr_packet_t, payload) == 16, "binary interface");
static_assert(sizeof(PacketInfo) == 8, "binary interface");
static_assert(offsetof(PacketInfo, status) == 4, "binary interface");
static_assert(offsetof(PacketInfo, sampleCount) == 6, "binary interface");
static_assert(sizeof(electrodePacket) == 10056, "binary interface");
static_assert(offsetof(electrodePacket, ap) == 48, "binary interface");
static_assert(offsetof(electrodePacket, lfp) == 9264, "binary interface");
static_assert(offsetof(electrodePacket, status) == 10032, "binary interface");
static_assert(sizeof(kr_diagstats) == 48, "binary interface");
static_assert(offsetof(kr_diagstats, packets) == 8, "binary interface");
static_assert(offsetof(kr_diagstats, magicErrors) == 16, "binary interface");
static_assert(offsetof(kr_diagstats, statusBit2) == 24, "binary interface");
static_assert(offsetof(kr_diagstats, statusBit7) == 40, "binary interface");
static_assert(sizeof(kr_sourcestats) == 16, "binary interface");
static_assert(offsetof(kr_sourcestats, samples) == 8, "binary interface");
/// @endcond

/// @defgroup library Version and log
/// Levels: 1 error, 2 warning, 3 information, 4 debug, 5 trace. A threshold lets through the levels
/// up to its own. Safe on any thread; touches no hardware.
/// @{

/// Gets the major and minor version of the library.
KARVELON_API void getAPIVersion(int* major, int* minor);

/// Copies the version as "major.minor.patch" and returns the number of characters copied.
KARVELON_API std::size_t getAPIVersionFull(char* buffer, std::size_t size);

/// Copies the build time: 24 characters in the form "Thu Nov 21 11:26:16 2024".
KARVELON_API void dbg_getversion_datetime(char* buffer, std::size_t size);

/// Returns the name of a code, or "[unknown error code]". The text lives as long as the library.
KARVELON_API const char* getErrorMessage(KR_ErrorCode code);

/// Copies the latest error line of any thread and returns the number of characters copied.
/// A later success does not clear it.
KARVELON_API std::size_t getLastErrorMessage(char* buffer, std::size_t size);

/// Sets the threshold for printing on standard output: 2 by default, 0 for no log lines.
KARVELON_API void dbg_setlevel(int level);

/// Returns the threshold for printing on standard output.
KARVELON_API int dbg_getlevel();

/// Sets the log callback and its own threshold; null switches it off.
/// It runs on whichever thread logs, stream threads included, and must not use a basestation; it
/// may call the system group (see @ref threads). On the first call's thread, while the system is
/// being built, such a call is answered from what has been found so far.
///
/// A line that such a call logs is not handed to the callback, which would otherwise run inside
/// itself: it is printed by the threshold of dbg_setlevel(), and an error line becomes the last
/// error, so getLastErrorMessage() may then tell of the callback's call rather than of the call
/// that logged. A failure that the call that logged goes on to report still names its own cause.
/// Lines that other threads log meanwhile reach the callback as usual.
///
/// Whether the callback returns or throws, the line is then printed by the threshold of
/// dbg_setlevel(); what it throws goes no further.
KARVELON_API void dbg_setlogcallback(int level, kr_logcallback_t callback);

/// @}

/// @defgroup system Devices, slots and parameters
/// The first call that needs the slots scans for devices. A PXIe card takes the slot of its
/// geographic address; a USB box waits for mapBS().
///
/// A call that finds its slot empty, getDeviceInfo() and detectBS() included, first tries again
/// what failed in the scans so far and could fill that slot: a card that could not tell its slot,
/// which could take any; a device whose activation failed, at the slot it was to take; a USB
/// driver that could not list its boxes, at a slot that mapBS() names. It tries once, reports no
/// device lost, and leaves the devices that work alone; a card that then works takes its slot for
/// that very call, and a device that it finds goes only into a slot that is empty. If the slot
/// stays empty, the `NO_SLOT` text of getLastErrorMessage() names the failure, or a driver library
/// that could not be loaded (any slot for the PXIe one, a slot that mapBS() names for the USB one).
/// A missing driver library is also logged once as a warning, with the loader's reason; the other
/// platform works as usual. Such a call is safe
/// beside calls on other slots (see @ref threads); one made inside a system-event handler, or
/// from a packet or log callback, tries nothing again.
///
/// A scan, or such a call, never takes a slot from the basestation that it holds: a device found
/// for a taken slot stays detected and unmapped, and a warning names it and the slot. mapBS() can
/// still put a box there. Once the slot has been emptied (unmapBS()), the next scanBS() places the
/// device that waits for it; a call on the slot does not.
///
/// Close and unmap every basestation before unloading the library. A process may exit with its
/// streams running, or close them in a static object's destructor; on Windows that object must be
/// the program's and not a DLL's, whose destructors run only after the system has killed the
/// stream threads.
///
/// scanBS(), mapBS() and unmapBS() are not thread-safe: serialise them with all other calls that
/// use a slot. The others of this group are safe beside calls on other slots.
/// @{

/// Looks for USB boxes that have come or gone, and unmaps those that are gone.
/// A box must be on a USB 3 port. PXIe cards are enumerated only once per process; one whose
/// connect board does not boot takes 30 s, and then has no ports: see bsc_updateFirmware().
/// A card whose geographic address is not a slot (0 to 31) is logged as an error and left out.
///
/// A failing device or driver stops none of the others, and the devices that work are not
/// activated again. A device whose activation failed (a card that no longer opens included) stays
/// detected and unmapped, and the next scan and a call to its slot try it again, as mapBS() does
/// for a box; a card that could not tell its slot is not listed, and the next scan or a call to any
/// empty slot looks at it again. Boxes that a failing driver could not list are kept as they were.
/// A box that can be listed but not opened, or that has no driver, stays detected and unmapped
/// until it is lost, and no scan maps it meanwhile; mapBS() tries it again. A device whose slot
/// holds another basestation waits, as the group says, and is no failure. The first call's scan
/// reports nothing but its log lines.
///
/// The result is that of the first failure. Its text, which names the platform or the device and
/// the cause, is logged last, so that getLastErrorMessage() tells it whatever the others logged.
/// @retval IO_ERROR a driver could not list its devices, a card could not tell its slot or no
///                  longer opens, or a transfer failed while a device was being activated
KARVELON_API KR_ErrorCode scanBS();

/// Copies up to `count` detected devices, PXIe cards first, and returns the number copied.
/// A null list gives 0.
KARVELON_API int getDeviceList(basestationID* list, int count);

/// Gets the device in a slot. An empty slot is first filled if it can be, as the group says.
KARVELON_API KR_ErrorCode getDeviceInfo(int slot, basestationID* device);

/// Finds the slot of a device. Returns false if it has none, or if either pointer is null.
KARVELON_API bool tryGetSlotID(const basestationID* device, int* slot);

/// Tells whether a slot holds a basestation *(null: no-op)*. A slot out of range holds none; an
/// empty one is first filled if it can be, as the group says.
KARVELON_API KR_ErrorCode detectBS(int slot, bool* detected);

/// Puts a USB box into a slot, closing and unmapping what was there, even if the box then fails to
/// activate. A box in another slot moves.
///
/// The mapping is remembered, also for an absent box, and applied whenever a scan finds the box
/// anew with that slot empty.
/// @retval WRONG_SLOT the slot is not 0 to 31; nothing changes
/// @retval FAILED     no such box is detected (the text names a USB driver library that could not
///                    be loaded), or it is lost meanwhile (a handler's scan, or the scan whose
///                    handler maps it, finds it gone), or the box has no driver or cannot be
///                    opened, or a handler of the unmapping has mapped the box to another slot, or
///                    another box to this one (the text names the slot or the box)
/// @retval IO_ERROR   a transfer failed while the box was being activated; the box stays detected,
///                    and a call to the slot and the next scan try it again
KARVELON_API KR_ErrorCode mapBS(int serialNumber, int slot);

/// Closes a basestation and empties its slot, even if the device is gone.
/// A box that is lost and found again returns to that slot.
///
/// A PXIe card stays out until the library is unloaded. The PXIe bus is scanned once per process,
/// so the card stays detected and unmapped: no scan places it again, and mapBS() takes only boxes.
/// openBS() of its slot then gives `NO_SLOT`, whose text names no reason. To record again in the
/// same process, close the card, and unmap it only before unloading the library.
KARVELON_API KR_ErrorCode unmapBS(int slot);

/// Registers a callback for system events, until destroyHandle().
///
/// Callbacks run in order of registration, inside the call that scans or maps (a call on an empty
/// slot included), on its thread, and may destroy themselves or each other. A callback made during
/// an event is told the events after it, not that one, and one destroyed before its turn is not
/// told it. Once destroyHandle() has returned, the callback is not called again: one that a log
/// callback makes while the first call builds the system, destroyed on another thread, waits there
/// for the build. Callbacks run under the system's lock, so a callback must not wait for another
/// thread's call on an empty slot or of this group; the lock is let go of only while a call that it
/// makes waits for a stream thread. The very first scan precedes any registration, but one that a
/// log callback makes during it: see getDeviceList().
KARVELON_API KR_ErrorCode createSystemEventCallback(kr_handle_t* handle,
                                                    kr_systemeventcallback_t callback,
                                                    const void* user);

/// Sets a parameter.
/// @retval PARAMETER_INVALID unknown parameter, which logs nothing; or value out of range
KARVELON_API KR_ErrorCode setParameter(kr_parameter_t parameter, int value);

/// As setParameter(), with the value truncated toward zero.
KARVELON_API KR_ErrorCode setParameter_double(kr_parameter_t parameter, double value);

/// Gets a parameter.
/// @retval PARAMETER_INVALID unknown parameter, or `KR_PARAM_SKIP_PROBE_SN_CHECK`; it logs nothing
KARVELON_API KR_ErrorCode getParameter(kr_parameter_t parameter, int* value);

/// As getParameter(), as a double.
KARVELON_API KR_ErrorCode getParameter_double(kr_parameter_t parameter, double* value);

/// Checks the D3XX driver of the first USB box that reports its version.
/// @param minimum   the oldest supported version
/// @param current   the version found, or 0.0.0
/// @param found     whether any box reported a version
/// @param supported whether that version is at least the minimum
KARVELON_API void checkFtdiDriver(ftdi_driver_version_t* minimum, ftdi_driver_version_t* current,
                                  bool* found, bool* supported);

/// Gets the oldest supported version of the D3XX driver, 1.3.10.
KARVELON_API void getMinimumFtdiDriverVersion(int* major, int* minor, int* build);

/// @}

/// @defgroup basestations Basestations
/// Opening, arming, the sync clock and identity. Threads: the basestation rule.
/// @{

/// Opens a basestation, unless it is open already. A card that failed while the library started
/// and works now is mapped by this call, and opened.
/// Software trigger 1 then drives the acquisition trigger, and a 1 Hz sync clock the status bit.
KARVELON_API KR_ErrorCode openBS(int slot);

/// Closes a basestation with all that is attached, and disconnects its switch matrix.
/// A close that fails may leave part of it open: call again to go on from there, or use unmapBS().
KARVELON_API KR_ErrorCode closeBS(int slot);

/// Tests a basestation by openBS() and closeBS(), and gives the first failure.
KARVELON_API KR_ErrorCode bistBS(int slot);

/// Restarts the stream, which then waits for the acquisition trigger.
///
/// Empties the packet queues and zeroes the statistics. With no source open, the call warns and
/// succeeds, and the stream stays off. Opening or closing a probe stops the stream: arm afterwards.
///
/// On each open port without a headstage, arm detects again, logs an error line and succeeds all
/// the same, so that getLastErrorMessage() then tells of a failure that the call did not report.
/// Such a port is one that openPort(), detectHeadStage(), getHSSupportedProbeCount() or a failed
/// openProbe() left open without finding a headstage. On a PXIe card an empty port costs about
/// 2.6 s; a headstage whose link does not lock, such as a first-generation one without a probe,
/// about 0.25 s. A USB box port with no cable does not stay open. Close such ports with
/// closePort() before arming.
KARVELON_API KR_ErrorCode arm(int slot);

/// Fires software trigger 1.
KARVELON_API KR_ErrorCode setSWTrigger(int slot);

/// Fires the given software triggers. Flags that the basestation lacks are ignored.
KARVELON_API KR_ErrorCode setSWTriggerEx(int slot, swtriggerflags_t flags);

/// Sets the period of the sync clock.
/// @retval PARAMETER_INVALID the period is odd, or not 2 to 32766 ms
KARVELON_API KR_ErrorCode setSyncClockPeriod(int slot, int periodMs);

/// Gets the period of the sync clock *(null: no-op)*. It is 0 until it is set, as openBS() does.
KARVELON_API KR_ErrorCode getSyncClockPeriod(int slot, int* periodMs);

/// Sets the period of the sync clock to 1000 / `hertz`, rounded to whole milliseconds.
/// @retval PARAMETER_INVALID NaN, not 1000/32766 to 500 Hz, or an odd period (as for 3 Hz)
KARVELON_API KR_ErrorCode setSyncClockFrequency(int slot, double hertz);

/// Gets the frequency of the sync clock *(null: no-op)*. It is infinite while the period is 0.
KARVELON_API KR_ErrorCode getSyncClockFrequency(int slot, double* hertz);

/// Gets the firmware version of a basestation.
KARVELON_API KR_ErrorCode bs_getFirmwareInfo(int slot, firmware_Info* info);

/// Measures the temperature of a basestation.
KARVELON_API KR_ErrorCode bs_getTemperature(int slot, double* celsius);

/// Gets the number of ports, at most 4 *(null: no-op)*.
KARVELON_API KR_ErrorCode getBSCSupportedPortCount(int slot, int* count);

/// Copies the name of the basestation's driver.
KARVELON_API KR_ErrorCode getBasestationDriverID(int slot, char* buffer, std::size_t size);

/// Gets the identity of a USB box, or of a PXIe card's connect board.
KARVELON_API KR_ErrorCode getBSCHardwareID(int slot, HardwareID* id);

/// @}

/// @defgroup stream Raw packets and statistics
/// Threads: the basestation rule. Unpacking is safe on any thread, and inside a packet callback.
/// @{

/// Registers a callback for every good packet of a basestation's current acquisition, until
/// destroyHandle(). A packet whose magic or CRC is wrong, or that is larger than the packets that
/// its source sends (which the library knows while a queue of that source is open, and otherwise
/// takes as a whole kr_packet_t), reaches no callback: dbg_diagstats_read() counts it as a magic or
/// a CRC error.
/// With a null `handle` it is registered all the same.
KARVELON_API KR_ErrorCode createSlotPacketCallback(int slot, kr_handle_t* handle,
                                                   kr_packetcallback_t callback, const void* user);

/// Unpacks the samples of a packet to 16 bits each. Never reads beyond the record.
/// @param samples  room for `count` samples
/// @param count    at most the header's sample count; a negative count unpacks nothing
/// @param unpacked the number of samples written
KARVELON_API KR_ErrorCode unpackData(const kr_packet_t* packet, std::int16_t* samples, int count,
                                     int* unpacked);

/// Gets the counters of the whole stream *(null: no-op)*.
KARVELON_API KR_ErrorCode dbg_diagstats_read(int slot, kr_diagstats* stats);

/// Gets the counters of the source with that PacketHeader::sourceID *(null: no-op)*.
KARVELON_API KR_ErrorCode dbg_sourcestats_read(int slot, std::uint8_t sourceID,
                                               kr_sourcestats* stats);

/// Zeroes the counters of the stream and of every source.
KARVELON_API KR_ErrorCode dbg_stats_reset(int slot);

/// @}

/// @defgroup switchmatrix Switch matrix
/// Routes triggers and clocks. Threads: the basestation rule.
/// @{

/// Disconnects every input from an output. An unknown output only logs a warning.
KARVELON_API KR_ErrorCode switchmatrix_clear(int slot, switchmatrixoutput_t output);

/// Connects or disconnects an input and an output.
///
/// The SMA connector works one way at a time: connecting it one way drops its connections the
/// other way. The status bit keeps only its latest input. On the USB box, connecting a DAC puts
/// that DAC into digital mode, and an input that the box lacks is accepted but drives nothing.
/// @retval PARAMETER_INVALID the basestation cannot make this connection; nothing changes. For an
///                           output that a USB box lacks, it logs only a warning
KARVELON_API KR_ErrorCode switchmatrix_set(int slot, switchmatrixoutput_t output,
                                           switchmatrixinput_t input, bool connect);

/// Tells whether an input drives an output *(null: no-op)*. An unknown line gives false.
KARVELON_API KR_ErrorCode switchmatrix_get(int slot, switchmatrixoutput_t output,
                                           switchmatrixinput_t input, bool* connected);

/// Sets whether an output is inverted. A PXIe card inverts only its SMA, while that is an output.
/// @retval PARAMETER_INVALID the line cannot be inverted
KARVELON_API KR_ErrorCode switchmatrix_setOutputInversion(int slot, switchmatrixoutput_t output,
                                                          bool invert);

/// Tells whether an output is inverted *(null: no-op)*.
KARVELON_API KR_ErrorCode switchmatrix_getOutputInversion(int slot, switchmatrixoutput_t output,
                                                          bool* inverted);

/// Sets whether an input is inverted.
/// A PXIe card inverts only `SM_Input_SMATrigger`, while the SMA is an input.
/// @retval PARAMETER_INVALID the line cannot be inverted
KARVELON_API KR_ErrorCode switchmatrix_setInputInversion(int slot, switchmatrixinput_t input,
                                                         bool invert);

/// Tells whether an input is inverted *(null: no-op)*.
KARVELON_API KR_ErrorCode switchmatrix_getInputInversion(int slot, switchmatrixinput_t input,
                                                         bool* inverted);

/// Sets the edge of the acquisition or wave-player trigger. Other outputs are silently ignored.
KARVELON_API KR_ErrorCode switchmatrix_setOutputTriggerEdge(int slot, switchmatrixoutput_t output,
                                                            triggeredge_t edge);

/// Gets the edge of a trigger output *(null: no-op)*. Other outputs leave `edge` unwritten.
KARVELON_API KR_ErrorCode switchmatrix_getOutputTriggerEdge(int slot, switchmatrixoutput_t output,
                                                            triggeredge_t* edge);

/// @}

/// @defgroup pxi Connect board and firmware
/// PXIe cards only. Threads: the basestation rule; progress is reported on the calling thread.
/// @{

/// Writes a firmware image to the card's flash and verifies it. It takes effect at the next boot.
/// @warning An update that is aborted or fails leaves the flash half written.
/// @retval FILE_OPEN_ERROR    the file cannot be opened
/// @retval PARAMETER_INVALID  the file is empty or larger than 12 MiB; nothing is erased
/// @retval PROGRAMMINGABORTED the callback returned 0, or the flash's geometry is unusable
/// @retval PROGRAMMING_FAILED the flash reads back differently
/// @retval TIMEOUT            the flash stays busy
KARVELON_API KR_ErrorCode bs_updateFirmware(int slot, const char* fileName,
                                            kr_progresscallback_t progress);

/// As bs_updateFirmware(), for the connect board, whose image is at most 4 MiB.
KARVELON_API KR_ErrorCode bsc_updateFirmware(int slot, const char* fileName,
                                             kr_progresscallback_t progress);

/// Gets the firmware version of the connect board.
KARVELON_API KR_ErrorCode bsc_getFirmwareInfo(int slot, firmware_Info* info);

/// Measures the temperature of the connect board.
KARVELON_API KR_ErrorCode bsc_getTemperature(int slot, double* celsius);

/// Gets the hardware version of the connect board.
KARVELON_API KR_ErrorCode getBSCVersion(int slot, int* major, int* minor);

/// Gets the serial number of the connect board.
KARVELON_API KR_ErrorCode readBSCSN(int slot, std::uint64_t* serialNumber);

/// Copies up to 40 bytes of the connect board's product number. Adds no NUL.
KARVELON_API KR_ErrorCode readBSCPN(int slot, char* buffer, std::size_t size);

/// @}

/// @defgroup adc Auxiliary ADC
/// The twelve analog inputs of the USB box, channels 0 to 11, each with a comparator. openBS()
/// enables their stream and sets the 5 V range and thresholds of 0.8 V and 2.0 V.
///
/// Threads: the basestation rule. The queue may be read while the stream fills it.
/// @{

/// Switches the ADC's stream on or off.
KARVELON_API KR_ErrorCode ADC_enableProbe(int slot, bool enable);

/// Gets the latest sample of a channel.
/// @retval WRONG_ADCCHANNEL the channel is not 0 to 11
KARVELON_API KR_ErrorCode ADC_read(int slot, int channel, double* volts);

/// Gets the states of all comparators, channel n in bit n *(null: no-op)*.
KARVELON_API KR_ErrorCode ADC_readComparators(int slot, std::uint32_t* states);

/// Gets the state of one comparator *(null: no-op)*. The channel is taken modulo 32, unchecked.
KARVELON_API KR_ErrorCode ADC_readComparator(int slot, int channel, bool* state);

/// Sets a comparator's thresholds, limited to the range and quantised to ADC steps.
/// A high threshold below the low one is raised to it, with a warning.
/// @retval PARAMETER_INVALID the channel is not 0 to 11, or a threshold is NaN
KARVELON_API KR_ErrorCode ADC_setComparatorThreshold(int slot, int channel, double lowVolts,
                                                     double highVolts);

/// Gets a comparator's thresholds, as quantised.
/// @retval PARAMETER_INVALID the channel is not 0 to 11
KARVELON_API KR_ErrorCode ADC_getComparatorThreshold(int slot, int channel, double* lowVolts,
                                                     double* highVolts);

/// Sets the range of all channels, and quantises their thresholds anew.
/// @retval PARAMETER_INVALID unknown range
KARVELON_API KR_ErrorCode ADC_setVoltageRange(int slot, ADCrange_t range);

/// Gets the range of the channels.
KARVELON_API KR_ErrorCode ADC_getVoltageRange(int slot, ADCrange_t* range);

/// Gets the scale of the streamed samples.
/// @param voltsPerCount the step in the current range *(null: no-op)*
/// @param bits          the sample width, 16
KARVELON_API KR_ErrorCode ADC_getStreamConversionFactor(int slot, double* voltsPerCount, int* bits);

/// Takes up to `maxPackets` packets from the ADC's queue, as readPackets() does. Never waits.
/// @retval IO_ERROR the queue is empty, and the stream has stopped by itself since the last arm()
KARVELON_API KR_ErrorCode ADC_readPackets(int slot, PacketInfo* info, std::int16_t* samples,
                                          int channels, int maxPackets, int* packetsRead);

/// Gets the fill of the ADC's queue of 4096 packets. A full queue drops its oldest.
KARVELON_API KR_ErrorCode ADC_getPacketFifoStatus(int slot, int* filledCount, int* freeCount);

/// @}

/// @defgroup dac DACs and wave player
/// The twelve analog outputs of the USB box, 0 to 11; any other `dac` gives `WRONG_DACCHANNEL`.
/// openBS() leaves them disabled at 0 V. Threads: the basestation rule.
/// @{

/// Enables or disables an output. Each enabled DAC besides DAC 0 lowers the highest sample rate.
KARVELON_API KR_ErrorCode DAC_enableOutput(int slot, int dac, bool enable);

/// Makes a DAC hold a fixed voltage.
/// @retval PARAMETER_INVALID the voltage is NaN or not -5 V to 5 V
KARVELON_API KR_ErrorCode DAC_setVoltage(int slot, int dac, double volts);

/// Sets the levels that a DAC takes when the switch matrix drives it. Its mode stays as it is,
/// except that DAC 0 is taken from the wave player until the next waveplayer_arm().
/// @retval PARAMETER_INVALID a level is NaN or not -5 V to 5 V
KARVELON_API KR_ErrorCode DAC_setDigitalLevels(int slot, int dac, double highVolts,
                                               double lowVolts);

/// Makes a DAC follow one channel of a probe. The probe's address and channel are not checked.
KARVELON_API KR_ErrorCode DAC_setProbeSniffer(int slot, int dac, int port, int dock, int channel,
                                              streamsource_t source);

/// Uploads the wave to play. A count below 1 does nothing.
/// @retval PARAMETER_INVALID the count is odd or above 16,777,215, or `samples` is null
KARVELON_API KR_ErrorCode waveplayer_writeBuffer(int slot, const std::int16_t* samples, int count);

/// Readies the wave to play on DAC 0, once or repeatedly, when the wave-player trigger fires.
/// By default that is software trigger 2. Upload the wave again after reopening the box.
/// @retval NODATA no wave was uploaded since the box was last opened, or the last upload broke off
KARVELON_API KR_ErrorCode waveplayer_arm(int slot, bool singleShot);

/// Sets the sample rate that the DACs share: 1 Hz to 1 MHz, 30 kHz by default.
/// A rate out of reach is replaced by the nearest possible one.
/// @retval PARAMETER_INVALID the rate is NaN
KARVELON_API KR_ErrorCode waveplayer_setSampleFrequency(int slot, double hertz);

/// Gets the sample rate actually set *(null: no-op)*.
KARVELON_API KR_ErrorCode waveplayer_getSampleFrequency(int slot, double* hertz);

/// @}

/// @defgroup ports Ports
/// Threads: the basestation rule.
/// @{

/// Opens a port and its basestation. Succeeds also with nothing attached: see detectHeadStage().
KARVELON_API KR_ErrorCode openPort(int slot, int port);

/// Closes a port and forgets its headstage, flexes and probes, whose handles become invalid.
/// A 2C headstage spans two ports; closing either closes both.
KARVELON_API KR_ErrorCode closePort(int slot, int port);

/// Opens a port and tells whether it has a headstage *(null: no-op)*.
/// A headstage once found is remembered until the port closes.
KARVELON_API KR_ErrorCode detectHeadStage(int slot, int port, bool* detected);

/// Sets the data mode of a port. `DATAMODE_ADC` also switches the scaling of samples off.
/// `DATAMODE_OFF` and unknown values are remembered but change nothing in the hardware.
KARVELON_API KR_ErrorCode setDataMode(int slot, int port, kr_datamode_t mode);

/// Gets the data mode that the port last accepted *(null: no-op)*.
KARVELON_API KR_ErrorCode getDataMode(int slot, int port, kr_datamode_t* mode);

/// Starts testing the headstage link with a pseudo-random bit sequence.
KARVELON_API KR_ErrorCode bistStartPRBS(int slot, int port);

/// Gets the error count of the link test, which goes on.
KARVELON_API KR_ErrorCode bistReadPRBS(int slot, int port, int* errors);

/// Stops the link test and gets its error count.
KARVELON_API KR_ErrorCode bistStopPRBS(int slot, int port, int* errors);

/// @}

/// @defgroup headstages Headstages and flexes
/// Threads: the basestation rule.
/// @{

/// Gets the number of docks, 0 for an unknown headstage *(null: no-op)*.
KARVELON_API KR_ErrorCode getHSSupportedProbeCount(int slot, int port, int* count);

/// Switches the headstage's LED. Succeeds also on a headstage that has none.
KARVELON_API KR_ErrorCode setHSLed(int slot, int port, bool on);

/// Drives the probe's reset line: false holds it in reset. Not on second-generation headstages.
KARVELON_API KR_ErrorCode setREC_NRESET(int slot, int port, bool level);

/// Tests the EEPROMs of a headstage and of its flexes by writing and reading back.
/// @retval BIST_ERROR an EEPROM failed, or the one of the headstage does not answer
KARVELON_API KR_ErrorCode bistEEPROM(int slot, int port);

/// Gets the hardware version of a headstage.
KARVELON_API KR_ErrorCode getHSVersion(int slot, int port, int* major, int* minor);

/// Gets the serial number of a headstage.
KARVELON_API KR_ErrorCode readHSSN(int slot, int port, std::uint64_t* serialNumber);

/// Copies up to 40 bytes of a headstage's product number. Adds no NUL.
KARVELON_API KR_ErrorCode readHSPN(int slot, int port, char* buffer, std::size_t size);

/// Gets the identity of a headstage.
KARVELON_API KR_ErrorCode getHeadstageHardwareID(int slot, int port, HardwareID* id);

/// Copies the name of the headstage's driver.
KARVELON_API KR_ErrorCode getHeadstageDriverID(int slot, int port, char* buffer, std::size_t size);

/// Tells whether a dock has a flex *(null: no-op)*. A port without a headstage gives false.
KARVELON_API KR_ErrorCode detectFlex(int slot, int port, int dock, bool* detected);

/// Gets the hardware version of a flex.
KARVELON_API KR_ErrorCode getFlexVersion(int slot, int port, int dock, int* major, int* minor);

/// Copies up to 40 bytes of a flex's product number. Adds no NUL.
KARVELON_API KR_ErrorCode readFlexPN(int slot, int port, int dock, char* buffer, std::size_t size);

/// Gets the identity of a flex.
KARVELON_API KR_ErrorCode getFlexHardwareID(int slot, int port, int dock, HardwareID* id);

/// Copies the name of the flex's driver.
KARVELON_API KR_ErrorCode getFlexDriverID(int slot, int port, int dock, char* buffer,
                                          std::size_t size);

/// @}

/// @defgroup tester Headstage tester
/// Tests a first-generation headstage through the tester board. Without either, a call gives
/// `NO_HST`; a failed test gives `BIST_ERROR` and logs why; a measurement that the tester does not
/// finish gives `TIMEOUT`. Threads: the basestation rule.
/// @{

/// Gets the version of the tester. Without one it gives `NO_HST` and logs nothing.
KARVELON_API KR_ErrorCode HST_GetVersion(int slot, int port, int* major, int* minor);

/// Tests the analog 1.2 V supply.
KARVELON_API KR_ErrorCode HSTestVDDA1V2(int slot, int port);

/// Tests the analog 1.8 V supply.
KARVELON_API KR_ErrorCode HSTestVDDA1V8(int slot, int port);

/// Tests the digital 1.2 V supply.
KARVELON_API KR_ErrorCode HSTestVDDD1V2(int slot, int port);

/// Tests the digital 1.8 V supply.
KARVELON_API KR_ErrorCode HSTestVDDD1V8(int slot, int port);

/// Tests the I2C bus by writing a register and reading it back.
KARVELON_API KR_ErrorCode HSTestI2C(int slot, int port);

/// Tests the levels of the MCLK signal.
KARVELON_API KR_ErrorCode HSTestMCLK(int slot, int port);

/// Tests that the link locks onto the PCLK signal, which is left running.
KARVELON_API KR_ErrorCode HSTestPCLK(int slot, int port);

/// Tests the sync line and the seven data lines of the probe's serial bus.
KARVELON_API KR_ErrorCode HSTestPSB(int slot, int port);

/// Tests that NRST is released.
KARVELON_API KR_ErrorCode HSTestNRST(int slot, int port);

/// Tests both levels of REC_NRESET, which is left low.
KARVELON_API KR_ErrorCode HSTestREC_NRESET(int slot, int port);

/// Tests the amplitude, frequency and power-down of the calibration oscillator.
KARVELON_API KR_ErrorCode HSTestOscillator(int slot, int port);

/// @}

/// @defgroup imu Motion sensor
/// On a headstage without a sensor, all but IMU_detect() give `NO_IMU` and log an error line. A
/// second-generation headstage, which may carry one, is asked for it again at each of these calls,
/// IMU_detect() included, and each waits 0.1 s for the answer that does not come.
///
/// Threads: the basestation rule. The queue may be read while the stream fills it.
/// @{

/// Tells whether a headstage has a motion sensor.
KARVELON_API KR_ErrorCode IMU_detect(int slot, int port, bool* detected);

/// Switches the sensor's stream on or off, and empties its queue. USB box only.
KARVELON_API KR_ErrorCode IMU_enable(int slot, int port, bool enable);

/// Takes up to `maxPackets` records from the sensor's queue, and waits for none of them. A call
/// that has not yet found its headstage on the open basestation first opens and detects them, as
/// readPackets() does, which takes seconds; on a headstage without a sensor, each call waits as the
/// group says.
/// @retval IO_ERROR the queue is empty, and the stream has stopped by itself since the last arm()
KARVELON_API KR_ErrorCode IMU_readPackets(int slot, int port, int maxPackets, IMUPacket* packets,
                                          int* packetsRead);

/// Gets the fill of the sensor's queue of 4096 records. A full queue drops its oldest.
KARVELON_API KR_ErrorCode IMU_getFIFOStatus(int slot, int port, int* filledCount, int* freeCount);

/// Gets the sensor's time-base correction byte, as 0 to 255.
KARVELON_API KR_ErrorCode IMU_getPllTimeBaseCorrection(int slot, int port, int* correction);

/// Sets the sample-rate divider of the accelerometer.
KARVELON_API KR_ErrorCode IMU_setAccelerometerSampleRateDivider(int slot, int port,
                                                                std::uint16_t divider);

/// Sets the scale of the accelerometer.
/// @retval PARAMETER_INVALID unknown scale
KARVELON_API KR_ErrorCode IMU_setAccelerometerScale(int slot, int port,
                                                    accelerometer_scale_t scale);

/// Sets the sample-rate divider of the gyroscope.
KARVELON_API KR_ErrorCode IMU_setGyroscopeSampleRateDivider(int slot, int port,
                                                            std::uint8_t divider);

/// Sets the scale of the gyroscope.
/// @retval PARAMETER_INVALID unknown scale
KARVELON_API KR_ErrorCode IMU_setGyroscopeScale(int slot, int port, gyroscope_scale_t scale);

/// Reads raw bytes from the sensor's firmware-update interface.
/// @retval PARAMETER_INVALID the length is not 1 to 255
KARVELON_API KR_ErrorCode IMU_DfuRead(int slot, int port, std::uint8_t* buffer, std::size_t length,
                                      std::size_t* bytesRead);

/// Writes raw bytes to the sensor's firmware-update interface.
/// @retval PARAMETER_INVALID the length is not 1 to 255
KARVELON_API KR_ErrorCode IMU_DfuWrite(int slot, int port, const std::uint8_t* data,
                                       std::size_t length, std::size_t* bytesWritten);

/// @}

/// @defgroup optical Optical headstage
/// Each wavelength reaches one of 14 emission sites (0 to 13) through a tree of 15 thermo-optic
/// switches (0 to 14). Load the switch currents first: they start at 0. `dock` is ignored. An
/// unknown wavelength gives `PARAMETER_INVALID`. Threads: the basestation rule.
/// @{

/// Loads the attenuations and switch currents of both wavelengths from a file.
///
/// The first line starts with a serial number, which is not compared. Then come 14 attenuations
/// for 450 nm, 14 for 638 nm, and rows of `wavelength, switch, off mA, on mA`. A malformed row ends
/// the reading with a warning. What was read before a failure stays applied.
/// @retval FILE_OPEN_ERROR   the file cannot be opened
/// @retval CSV_READ_ERROR    a bad first line, missing attenuations, or an unknown wavelength
/// @retval PARAMETER_INVALID a row names no switch
KARVELON_API KR_ErrorCode setOpticalCalibration(int slot, int port, int dock, const char* fileName);

/// Leads a wavelength to a site. A site outside 0 to 13 deselects it and, like
/// disableEmissionPath(), zeroes the switch currents of both wavelengths.
KARVELON_API KR_ErrorCode setEmissionSite(int slot, int port, int dock, wavelength_t wavelength,
                                          int site);

/// Gets the site last given to setEmissionSite(), or -1 for a disabled path *(null: no-op)*.
KARVELON_API KR_ErrorCode getEmissionSite(int slot, int port, int dock, wavelength_t wavelength,
                                          int* site);

/// Disables the path of a wavelength.
/// @note This zeroes the switch currents of **both** wavelengths: select the other's site again.
KARVELON_API KR_ErrorCode disableEmissionPath(int slot, int port, int dock,
                                              wavelength_t wavelength);

/// Gets a site's attenuation from the loaded file *(null: no-op)*. The library never applies it.
/// @retval PARAMETER_INVALID the site is not 0 to 13
KARVELON_API KR_ErrorCode getEmissionSiteAttenuation(int slot, int port, int dock,
                                                     wavelength_t wavelength, int site,
                                                     double* attenuation);

/// Sets the currents of a switch, limited to 0 to 12.5 mA. A selected route takes them at once.
/// @retval PARAMETER_INVALID the switch is not 0 to 14, or a current is NaN
KARVELON_API KR_ErrorCode setOpticalSwitchCalibration(int slot, int port, int dock,
                                                      wavelength_t wavelength, int switchIndex,
                                                      double onMilliamps, double offMilliamps);

/// Gets the currents of a switch.
/// @retval PARAMETER_INVALID the switch is not 0 to 14
KARVELON_API KR_ErrorCode getOpticalSwitchCalibration(int slot, int port, int dock,
                                                      wavelength_t wavelength, int switchIndex,
                                                      double* onMilliamps, double* offMilliamps);

/// @}

/// @defgroup probes Probes
/// Opening, modes and identity. Threads: the basestation rule.
///
/// On a closed 2C probe, a call that needs its registers does openProbe() first.
///
/// On any other probe that is not open, init() and writeProbeConfiguration() succeed all the same.
/// Like any call on a probe, they first open its basestation and port and detect its headstage
/// where need be, which takes seconds: on the simulated card 4.0 s before openBS() and 4.8 s after
/// closeBS(). But the probe streams nothing: arm() finds no stream of it to start, and with no
/// other source open only warns, and a read gives 0 packets. Open the probe before configuring it.
/// @{

/// Opens a probe and all that leads to it, and stops the basestation's stream until arm().
/// Takes at once a queue of 16384 packets for each stream of the probe: about 10.5 MB for each
/// stream of a second-generation probe (a 2C probe has four), and 16.8 MB for a first-generation
/// one, 8.4 MB for each of its two bands. Configure and calibrate it afterwards.
KARVELON_API KR_ErrorCode openProbe(int slot, int port, int dock);

/// Closes a probe, frees its queues, and stops the basestation's stream until arm().
KARVELON_API KR_ErrorCode closeProbe(int slot, int port, int dock);

/// Puts an open probe into recording mode and uploads its default configuration: bank A where
/// channels select their own electrodes, no reference, no standby.
/// Channel 191 of a kr2m probe keeps the electrode that it had.
/// @retval ERROR_SR_CHAIN the configuration did not read back
KARVELON_API KR_ErrorCode init(int slot, int port, int dock);

/// Sets the operating mode of a probe.
/// @retval PARAMETER_INVALID unknown mode
KARVELON_API KR_ErrorCode setOPMODE(int slot, int port, int dock, probe_opmode_t mode);

/// Selects the calibration input of a probe.
/// @retval PARAMETER_INVALID unknown mode
KARVELON_API KR_ErrorCode setCALMODE(int slot, int port, int dock, testinputmode_t mode);

/// Switches the test signal on or off.
KARVELON_API KR_ErrorCode setTestSignal(int slot, int port, int dock, bool enable);

/// Gets the identity of a probe.
KARVELON_API KR_ErrorCode getProbeHardwareID(int slot, int port, int dock, HardwareID* id);

/// Gets the serial number of a probe.
KARVELON_API KR_ErrorCode readProbeSN(int slot, int port, int dock, std::uint64_t* serialNumber);

/// Copies up to 40 bytes of a probe's product number. Adds no NUL.
KARVELON_API KR_ErrorCode readProbePN(int slot, int port, int dock, char* buffer, std::size_t size);

/// Copies the name of the probe's driver.
KARVELON_API KR_ErrorCode getProbeDriverID(int slot, int port, int dock, char* buffer,
                                           std::size_t size);

/// @}

/// @defgroup channels Channel configuration
/// These settings are kept in memory until writeProbeConfiguration() uploads them.
///
/// Most probes have 384 channels. A 2C probe has 1536, and channel n belongs to shank n / 384.
/// A channel that the probe lacks gives `WRONG_CHANNEL`. Threads: the basestation rule.
/// @{

/// Connects a channel to its electrode in one bank of a shank.
/// @note Bank 3 of a second-generation shank has electrodes for only 128 channels. For the others,
///       a kr2m probe takes it and connects nothing; 2B and 2C probes give `WRONG_BANK`.
/// @param bank 0 to 11, as far as the probe has them; 255 or -1 disconnects the channel
/// @retval WRONG_CHANNEL the channel is kept for the internal reference (191 on a kr1 probe; on an
///                       nhp2 probe, 191 logs only a warning)
/// @retval WRONG_SHANK   the channel cannot reach the shank
/// @retval WRONG_BANK    the channel cannot reach the bank
KARVELON_API KR_ErrorCode selectElectrode(int slot, int port, int dock, int channel, int shank,
                                          int bank);

/// As selectElectrode(), for several banks at once where the probe allows that.
KARVELON_API KR_ErrorCode selectElectrodeMask(int slot, int port, int dock, int channel, int shank,
                                              electrodebanks_t banks);

/// Connects a channel group of a uhd2 probe to one bank.
/// @retval WRONG_CHANNEL the group is not 0 to 23
/// @retval WRONG_BANK    the bank is neither 0 to 15 nor 255, which disconnects the group
KARVELON_API KR_ErrorCode selectElectrodeGroup(int slot, int port, int dock, int group, int bank);

/// Connects a channel group of a uhd2 probe to at most two of its 16 banks.
/// @retval WRONG_CHANNEL     the group is not 0 to 23
/// @retval PARAMETER_INVALID a bit above 15, more than two banks, or two with `COLUMNPATTERN_ALL`
KARVELON_API KR_ErrorCode selectElectrodeGroupMask(int slot, int port, int dock, int group,
                                                   electrodebanks_t banks);

/// Selects the column pattern of a uhd2 probe, and disconnects every group.
/// @retval PARAMETER_INVALID unknown pattern
KARVELON_API KR_ErrorCode selectColumnPattern(int slot, int port, int dock,
                                              columnpattern_t pattern);

/// Selects the reference of a channel.
///
/// On a four-shank kr2m or 2B probe, only `REF_TIP` follows `shank`. `REF_EXT` closes the
/// external-reference switch of the channel's own shank: the one that selectElectrode() or init()
/// last gave it before the upload, also if the channel is disconnected. On such a kr2m probe,
/// `REF_INT` connects the electrode of channel 127 in the channel's own shank and bank.
/// Of the second generation, only the one-shank kr2m probe uses `internalBank`.
/// @param shank        the shank whose tip is meant. On a 2C probe, `REF_TIP` and `REF_EXT` need
///                     the channel's own
/// @param internalBank bank of the internal reference; one for the whole probe, the last call wins
/// @retval WRONG_BANK   `internalBank` is not 0 to 11, whatever the reference
/// @retval WRONG_INTREF the probe has no internal reference in that bank
/// @retval WRONG_REF    the probe has no such reference
/// @retval WRONG_SHANK  the channel cannot use that shank
KARVELON_API KR_ErrorCode setReference(int slot, int port, int dock, int channel, int shank,
                                       channelreference_t reference, int internalBank);

/// Sets the gain codes of a first-generation channel. Code 0 is a gain of 50, code 6 of 2000.
/// @retval WRONG_AP  the AP code is not 0 to 7
/// @retval WRONG_LFP the LFP code is not 0 to 7
KARVELON_API KR_ErrorCode setGain(int slot, int port, int dock, int channel, int apGain,
                                  int lfpGain);

/// Gets the gain codes of a first-generation channel.
KARVELON_API KR_ErrorCode getGain(int slot, int port, int dock, int channel, int* apGain,
                                  int* lfpGain);

/// Sets or clears the AP filter bit of a first-generation channel.
KARVELON_API KR_ErrorCode setAPCornerFrequency(int slot, int port, int dock, int channel,
                                               bool filterBit);

/// Puts a channel into standby, or takes it out.
KARVELON_API KR_ErrorCode setStdb(int slot, int port, int dock, int channel, bool standby);

/// Uploads the configuration to the probe, and with `readCheck` reads it back.
/// @retval ERROR_SR_CHAIN    it did not read back; what was uploaded before stays written
KARVELON_API KR_ErrorCode writeProbeConfiguration(int slot, int port, int dock, bool readCheck);

/// @}

/// @defgroup calibration Probe calibration
/// A calibration file is text, with LF or CR LF line ends, whose first line starts with the probe's
/// serial number. Load it after openProbe(). A malformed row ends the reading with a warning, not
/// an error; the rows before it, or before a refused row, stay applied.
///
/// Both calls give `FILE_OPEN_ERROR` for a file that cannot be opened, `CSV_READ_ERROR` for a bad
/// first line, and `WRONG_PROBESN` for another probe's file (see `KR_PARAM_SKIP_PROBE_SN_CHECK`).
/// Threads: the basestation rule.
/// @{

/// Loads the ADC calibration of the first-generation probe at dock 1.
/// It takes effect with writeProbeConfiguration(). Load it after init(), which puts the defaults
/// back on all but uhd3 probes.
/// @retval WRONG_ADC         a row's ADC is not 0 to 31
/// @retval PARAMETER_INVALID a field is out of range; Offset must be -32 to 63, Threshold -512 to
///                           1023, each as its field reads it signed or unsigned
KARVELON_API KR_ErrorCode setADCCalibration(int slot, int port, const char* fileName);

/// Loads the gain corrections of a probe, which the basestation applies to its samples.
/// @note A uhd1 probe reads the file and never applies it, so it takes any factor.
/// @retval WRONG_CHANNEL     a row's channel or electrode is out of range
/// @retval PARAMETER_INVALID the same, on most first-generation probes; or a factor that the
///                           basestation's register cannot hold: it must be above -2 and below
///                           2, whatever `KR_PARAM_NEGATE_GAIN_CORRECTION` is
/// @retval CSV_READ_ERROR    a 2C probe's file lacks a channel; nothing is applied
KARVELON_API KR_ErrorCode setGainCalibration(int slot, int port, int dock, const char* fileName);

/// @}

/// @defgroup data Probe data
/// Each stream of an open probe has a queue of 16384 packets. A full queue silently drops its
/// oldest, so watch its free count. A read of an open probe never waits. A closed probe reads as
/// empty, with no room, but the read first opens its basestation and port where they are closed,
/// and detects its headstage where no call has found it since, as any call on the probe does. That
/// takes seconds, and leaves them open.
/// When a driver error stops a basestation's stream, each read gives what its queue still holds,
/// and then fails with IO_ERROR, naming the slot and the driver's status, until the next arm().
///
/// Threads: the basestation rule. A queue may be read while the stream fills it.
/// @{

/// Takes up to `maxPackets` packets from a probe's queue.
///
/// A single-stream probe ignores `source`; a first-generation probe reads an unknown one as empty.
/// @param info       room for `maxPackets` records; may be null
/// @param samples    room for `maxPackets` rows of `channels` samples; may be null. A packet
///                   without samples takes no row
/// @param maxPackets below 1, the call succeeds with no packets and checks nothing
/// @retval PARAMETER_INVALID the source of a 2C probe is not 0 to 3, whether it is open or not
/// @retval IO_ERROR the queue is empty, and the stream has stopped by itself since the last arm()
KARVELON_API KR_ErrorCode readPackets(int slot, int port, int dock, streamsource_t source,
                                      PacketInfo* info, std::int16_t* samples, int channels,
                                      int maxPackets, int* packetsRead);

/// As readPackets(), for one packet.
/// @param sampleCount the samples that the packet held, even beyond `channels`; 0 if there was none
KARVELON_API KR_ErrorCode readPacket(int slot, int port, int dock, streamsource_t source,
                                     PacketInfo* info, std::int16_t* samples, int channels,
                                     int* sampleCount);

/// Gets the fill of a probe's queue.
/// @retval PARAMETER_INVALID the source of an open 2C probe is not 0 to 3
KARVELON_API KR_ErrorCode getPacketFifoStatus(int slot, int port, int dock, streamsource_t source,
                                              int* filledCount, int* freeCount);

/// Takes up to `maxPackets` whole records from a first-generation probe.
///
/// They come from the queues that readPackets() reads: use one call or the other.
/// @retval IO_ERROR no whole record is queued, and the stream has stopped by itself since the last
///                  arm()
/// @warning Once a queue has overflowed, a record's AP and LFP samples no longer belong together,
///          until the next arm().
KARVELON_API KR_ErrorCode readElectrodeData(int slot, int port, int dock, electrodePacket* packets,
                                            int* packetsRead, int maxPackets);

/// Gets the fill of a first-generation probe's queues, in whole records.
KARVELON_API KR_ErrorCode getElectrodeDataFifoState(int slot, int port, int dock, int* filledCount,
                                                    int* freeCount);

/// Registers a callback for one stream of a probe, until destroyHandle().
/// With a null `handle` it is registered all the same. The probe's queue goes on filling.
///
/// A single-stream probe ignores `source`: the callback gets its one stream whatever is passed.
/// @retval UNKNOWN_STREAMSOURCE the source of a first-generation probe is neither `SOURCE_AP` nor
///                              `SOURCE_LFP`, or that of a 2C probe is not 0 to 3
KARVELON_API KR_ErrorCode createProbePacketCallback(int slot, int port, int dock,
                                                    streamsource_t source, kr_handle_t* handle,
                                                    kr_packetcallback_t callback, const void* user);

/// @}

/// @defgroup selftests Probe self-tests
/// A test opens the probe and may change its configuration, restart the stream or close the probe:
/// set it up again before recording. The noise and signal tests take up to tens of seconds and,
/// except on 2B and 2C probes, print their procedure on standard output. They end with init(), also
/// when they fail.
/// A capture that receives nothing for 5 s gives `TIMEOUT`; the port's data mode is put back.
/// The captures are started by software trigger 1, which must drive the acquisition trigger.
///
/// Threads: the basestation rule.
/// @{

/// Tests the heartbeat of a first-generation probe.
/// @retval BIST_ERROR its frequency is out of bounds
KARVELON_API KR_ErrorCode bistHB(int slot, int port, int dock);

/// Tests the probe's registers over I2C. Not on the 2C probe.
/// @retval READBACK_ERROR a register read back differently
KARVELON_API KR_ErrorCode bistI2CMM(int slot, int port, int dock);

/// Tests the shift-register chains that hold the probe's configuration.
/// @retval ERROR_SR_CHAIN a chain failed
KARVELON_API KR_ErrorCode bistSR(int slot, int port, int dock);

/// Tests the probe's serial data bus with a known pattern. With its verdict it closes the probe,
/// except the 2C probe, which stays in the digital test mode until init().
/// @retval BIST_ERROR the pattern did not arrive intact
KARVELON_API KR_ErrorCode bistPSB(int slot, int port, int dock);

/// Measures the noise of the channels.
/// @retval BIST_ERROR the noise is too high, or too low for a working channel
KARVELON_API KR_ErrorCode bistNoise(int slot, int port, int dock);

/// Measures the test signal on the electrodes of a kr1 or uhd3 probe.
/// @retval BIST_ERROR fewer than 90 % of them are good
KARVELON_API KR_ErrorCode bistSignal(int slot, int port, int dock);

/// @}

/// @defgroup handles Handles
/// Reaches the same objects by handle. At most 512 objects exist at a time. A handle that names
/// none gives `ILLEGAL_HANDLE`; one of the wrong kind gives `OBJECT_MISMATCH`.
///
/// Threads: the basestation rule. kr_UnpackData() is safe on any thread.
/// @{

/// Destroys a callback and sets its handle to null, also after its basestation was unmapped.
/// A null pointer or a null handle does nothing.
/// @retval OBJECT_MISMATCH the handle is a device object's; nothing is destroyed
KARVELON_API KR_ErrorCode destroyHandle(kr_handle_t* handle);

/// Opens an object, after all that leads to it.
KARVELON_API KR_ErrorCode kr_Open(kr_handle_t object);

/// Closes an object, after all that is attached to it.
KARVELON_API KR_ErrorCode kr_Close(kr_handle_t object);

/// Gets the basestation in a slot *(null: no-op)*.
KARVELON_API KR_ErrorCode kr_GetSlotHandle(int slot, kr_handle_t* handle);

/// Gets a port, counted from 1 *(null: no-op)*.
KARVELON_API KR_ErrorCode kr_GetPort(kr_handle_t parent, int port, kr_handle_t* handle);

/// Gets the headstage on a port, detecting it if need be *(null: no-op)*.
KARVELON_API KR_ErrorCode kr_GetHeadStage(kr_handle_t parent, int ignored, kr_handle_t* handle);

/// Gets the flex at a dock *(null: no-op)*.
/// @param dockIndex counted from **0**, unlike every `dock`
KARVELON_API KR_ErrorCode kr_GetFlex(kr_handle_t parent, int dockIndex, kr_handle_t* handle);

/// Gets the probe on a flex *(null: no-op)*.
KARVELON_API KR_ErrorCode kr_GetProbe(kr_handle_t parent, int ignored, kr_handle_t* handle);

/// Copies the name of an object's driver.
KARVELON_API KR_ErrorCode kr_GetObjectName(kr_handle_t object, char* buffer, std::size_t size);

/// Gets the identity of a basestation, headstage or flex. For a probe, use getProbeHardwareID().
KARVELON_API KR_ErrorCode kr_GetHardwareID(kr_handle_t object, HardwareID* id);

/// Overwrites the stored identity of a basestation, headstage or flex.
/// @warning A headstage's product number selects its driver.
KARVELON_API KR_ErrorCode kr_StoreHardwareID(kr_handle_t object, const HardwareID& id);

/// As createSlotPacketCallback(), by the basestation's handle.
KARVELON_API KR_ErrorCode kr_CreateCallback(kr_handle_t* handle, kr_handle_t station,
                                            kr_packetcallback_t callback, const void* user);

/// As unpackData(), but returns the number of samples written.
KARVELON_API int kr_UnpackData(const kr_packet_t* packet, std::int16_t* samples, int count);

/// @}

} // namespace Karvelonite

// clang-format off
/// Applies `X(name, numberOfParameters)` to every function that has an undecorated `kr_` twin.
/// The twins are declared and defined from this one list, so none can drift from its function.
#define KARVELON_UNDECORATED_EXPORTS(X) \
    /* Version and log */ \
    X(getAPIVersion, 2) \
    X(getAPIVersionFull, 2) \
    X(dbg_getversion_datetime, 2) \
    X(getErrorMessage, 1) \
    X(getLastErrorMessage, 2) \
    X(dbg_setlevel, 1) \
    X(dbg_getlevel, 0) \
    X(dbg_setlogcallback, 2) \
    /* Devices, slots and parameters */ \
    X(scanBS, 0) \
    X(getDeviceList, 2) \
    X(getDeviceInfo, 2) \
    X(tryGetSlotID, 2) \
    X(detectBS, 2) \
    X(mapBS, 2) \
    X(unmapBS, 1) \
    X(createSystemEventCallback, 3) \
    X(setParameter, 2) \
    X(setParameter_double, 2) \
    X(getParameter, 2) \
    X(getParameter_double, 2) \
    X(checkFtdiDriver, 4) \
    X(getMinimumFtdiDriverVersion, 3) \
    /* Basestations */ \
    X(openBS, 1) \
    X(closeBS, 1) \
    X(bistBS, 1) \
    X(arm, 1) \
    X(setSWTrigger, 1) \
    X(setSWTriggerEx, 2) \
    X(setSyncClockPeriod, 2) \
    X(getSyncClockPeriod, 2) \
    X(setSyncClockFrequency, 2) \
    X(getSyncClockFrequency, 2) \
    X(bs_getFirmwareInfo, 2) \
    X(bs_getTemperature, 2) \
    X(getBSCSupportedPortCount, 2) \
    X(getBasestationDriverID, 3) \
    X(getBSCHardwareID, 2) \
    /* Raw packets and statistics */ \
    X(createSlotPacketCallback, 4) \
    X(unpackData, 4) \
    X(dbg_diagstats_read, 2) \
    X(dbg_sourcestats_read, 3) \
    X(dbg_stats_reset, 1) \
    /* Switch matrix */ \
    X(switchmatrix_clear, 2) \
    X(switchmatrix_set, 4) \
    X(switchmatrix_get, 4) \
    X(switchmatrix_setOutputInversion, 3) \
    X(switchmatrix_getOutputInversion, 3) \
    X(switchmatrix_setInputInversion, 3) \
    X(switchmatrix_getInputInversion, 3) \
    X(switchmatrix_setOutputTriggerEdge, 3) \
    X(switchmatrix_getOutputTriggerEdge, 3) \
    /* Connect board and firmware */ \
    X(bs_updateFirmware, 3) \
    X(bsc_updateFirmware, 3) \
    X(bsc_getFirmwareInfo, 2) \
    X(bsc_getTemperature, 2) \
    X(getBSCVersion, 3) \
    X(readBSCSN, 2) \
    X(readBSCPN, 3) \
    /* Auxiliary ADC */ \
    X(ADC_enableProbe, 2) \
    X(ADC_read, 3) \
    X(ADC_readComparators, 2) \
    X(ADC_readComparator, 3) \
    X(ADC_setComparatorThreshold, 4) \
    X(ADC_getComparatorThreshold, 4) \
    X(ADC_setVoltageRange, 2) \
    X(ADC_getVoltageRange, 2) \
    X(ADC_getStreamConversionFactor, 3) \
    X(ADC_readPackets, 6) \
    X(ADC_getPacketFifoStatus, 3) \
    /* DACs and wave player */ \
    X(DAC_enableOutput, 3) \
    X(DAC_setVoltage, 3) \
    X(DAC_setDigitalLevels, 4) \
    X(DAC_setProbeSniffer, 6) \
    X(waveplayer_writeBuffer, 3) \
    X(waveplayer_arm, 2) \
    X(waveplayer_setSampleFrequency, 2) \
    X(waveplayer_getSampleFrequency, 2) \
    /* Ports */ \
    X(openPort, 2) \
    X(closePort, 2) \
    X(detectHeadStage, 3) \
    X(setDataMode, 3) \
    X(getDataMode, 3) \
    X(bistStartPRBS, 2) \
    X(bistReadPRBS, 3) \
    X(bistStopPRBS, 3) \
    /* Headstages and flexes */ \
    X(getHSSupportedProbeCount, 3) \
    X(setHSLed, 3) \
    X(setREC_NRESET, 3) \
    X(bistEEPROM, 2) \
    X(getHSVersion, 4) \
    X(readHSSN, 3) \
    X(readHSPN, 4) \
    X(getHeadstageHardwareID, 3) \
    X(getHeadstageDriverID, 4) \
    X(detectFlex, 4) \
    X(getFlexVersion, 5) \
    X(readFlexPN, 5) \
    X(getFlexHardwareID, 4) \
    X(getFlexDriverID, 5) \
    /* Headstage tester */ \
    X(HST_GetVersion, 4) \
    X(HSTestVDDA1V2, 2) \
    X(HSTestVDDA1V8, 2) \
    X(HSTestVDDD1V2, 2) \
    X(HSTestVDDD1V8, 2) \
    X(HSTestI2C, 2) \
    X(HSTestMCLK, 2) \
    X(HSTestPCLK, 2) \
    X(HSTestPSB, 2) \
    X(HSTestNRST, 2) \
    X(HSTestREC_NRESET, 2) \
    X(HSTestOscillator, 2) \
    /* Motion sensor */ \
    X(IMU_detect, 3) \
    X(IMU_enable, 3) \
    X(IMU_readPackets, 5) \
    X(IMU_getFIFOStatus, 4) \
    X(IMU_getPllTimeBaseCorrection, 3) \
    X(IMU_setAccelerometerSampleRateDivider, 3) \
    X(IMU_setAccelerometerScale, 3) \
    X(IMU_setGyroscopeSampleRateDivider, 3) \
    X(IMU_setGyroscopeScale, 3) \
    X(IMU_DfuRead, 5) \
    X(IMU_DfuWrite, 5) \
    /* Optical headstage */ \
    X(setOpticalCalibration, 4) \
    X(setEmissionSite, 5) \
    X(getEmissionSite, 5) \
    X(disableEmissionPath, 4) \
    X(getEmissionSiteAttenuation, 6) \
    X(setOpticalSwitchCalibration, 7) \
    X(getOpticalSwitchCalibration, 7) \
    /* Probes */ \
    X(openProbe, 3) \
    X(closeProbe, 3) \
    X(init, 3) \
    X(setOPMODE, 4) \
    X(setCALMODE, 4) \
    X(setTestSignal, 4) \
    X(getProbeHardwareID, 4) \
    X(readProbeSN, 4) \
    X(readProbePN, 5) \
    X(getProbeDriverID, 5) \
    /* Channel configuration */ \
    X(selectElectrode, 6) \
    X(selectElectrodeMask, 6) \
    X(selectElectrodeGroup, 5) \
    X(selectElectrodeGroupMask, 5) \
    X(selectColumnPattern, 4) \
    X(setReference, 7) \
    X(setGain, 6) \
    X(getGain, 6) \
    X(setAPCornerFrequency, 5) \
    X(setStdb, 5) \
    X(writeProbeConfiguration, 4) \
    /* Probe calibration */ \
    X(setADCCalibration, 3) \
    X(setGainCalibration, 4) \
    /* Probe data */ \
    X(readPackets, 9) \
    X(readPacket, 8) \
    X(getPacketFifoStatus, 6) \
    X(readElectrodeData, 6) \
    X(getElectrodeDataFifoState, 5) \
    X(createProbePacketCallback, 7) \
    /* Probe self-tests */ \
    X(bistHB, 3) \
    X(bistI2CMM, 3) \
    X(bistSR, 3) \
    X(bistPSB, 3) \
    X(bistNoise, 3) \
    X(bistSignal, 3) \
    /* Handles */ \
    X(destroyHandle, 1)
// clang-format on

/// @cond
#define KARVELON_DECLARE_TWIN(name, arity)                                                         \
    extern "C" KARVELON_API decltype(Karvelonite::name) kr_##name;
KARVELON_UNDECORATED_EXPORTS(KARVELON_DECLARE_TWIN)
#undef KARVELON_DECLARE_TWIN
/// @endcond
