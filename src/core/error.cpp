#include "core/error.h"

namespace Karvelonite {

// Without a default label, the compiler reports a code that has been left out.
const char* errorName(KR_ErrorCode code) noexcept
{
    switch (code) {
    case SUCCESS: return "SUCCESS";
    case FAILED: return "FAILED";
    case ALREADY_OPEN: return "ALREADY_OPEN";
    case NOT_OPEN: return "NOT_OPEN";
    case IIC_ERROR: return "IIC_ERROR";
    case VERSION_MISMATCH: return "VERSION_MISMATCH";
    case PARAMETER_INVALID: return "PARAMETER_INVALID";
    case UART_ACK_ERROR: return "UART_ACK_ERROR";
    case TIMEOUT: return "TIMEOUT";
    case WRONG_CHANNEL: return "WRONG_CHANNEL";
    case WRONG_BANK: return "WRONG_BANK";
    case WRONG_REF: return "WRONG_REF";
    case WRONG_INTREF: return "WRONG_INTREF";
    case CSV_READ_ERROR: return "CSV_READ_ERROR";
    case BIST_ERROR: return "BIST_ERROR";
    case FILE_OPEN_ERROR: return "FILE_OPEN_ERROR";
    case READBACK_ERROR: return "READBACK_ERROR";
    case READBACK_ERROR_FLEX: return "READBACK_ERROR_FLEX";
    case READBACK_ERROR_HS: return "READBACK_ERROR_HS";
    case READBACK_ERROR_BSC: return "READBACK_ERROR_BSC";
    case TIMESTAMPNOTFOUND: return "TIMESTAMPNOTFOUND";
    case FILE_IO_ERR: return "FILE_IO_ERR";
    case OUTOFMEMORY: return "OUTOFMEMORY";
    case LINK_IO_ERROR: return "LINK_IO_ERROR";
    case NO_LOCK: return "NO_LOCK";
    case WRONG_AP: return "WRONG_AP";
    case WRONG_LFP: return "WRONG_LFP";
    case ERROR_SR_CHAIN: return "ERROR_SR_CHAIN";
    case IO_ERROR: return "IO_ERROR";
    case NO_SLOT: return "NO_SLOT";
    case WRONG_SLOT: return "WRONG_SLOT";
    case WRONG_PORT: return "WRONG_PORT";
    case STREAM_EOF: return "STREAM_EOF";
    case HDRERR_MAGIC: return "HDRERR_MAGIC";
    case HDRERR_CRC: return "HDRERR_CRC";
    case WRONG_PROBESN: return "WRONG_PROBESN";
    case PROGRAMMINGABORTED: return "PROGRAMMINGABORTED";
    case WRONG_DOCK_ID: return "WRONG_DOCK_ID";
    case NO_BSCONNECT: return "NO_BSCONNECT";
    case NO_LINK: return "NO_LINK";
    case NO_FLEX: return "NO_FLEX";
    case NO_PROBE: return "NO_PROBE";
    case NO_HST: return "NO_HST";
    case WRONG_ADC: return "WRONG_ADC";
    case WRONG_SHANK: return "WRONG_SHANK";
    case UNKNOWN_STREAMSOURCE: return "UNKNOWN_STREAMSOURCE";
    case ILLEGAL_HANDLE: return "ILLEGAL_HANDLE";
    case OBJECT_MISMATCH: return "OBJECT_MISMATCH";
    case WRONG_DACCHANNEL: return "WRONG_DACCHANNEL";
    case WRONG_ADCCHANNEL: return "WRONG_ADCCHANNEL";
    case NODATA: return "NODATA";
    case PROGRAMMING_FAILED: return "PROGRAMMING_FAILED";
    case NO_IMU: return "NO_IMU";
    case NOTSUPPORTED: return "NOTSUPPORTED";
    case NOTIMPLEMENTED: return "NOTIMPLEMENTED";
    }
    return "[unknown error code]";
}

} // namespace Karvelonite
