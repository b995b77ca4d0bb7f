"""Uses the library from another language, on a machine without any driver.

Usage: from_python.py LIBRARY
"""
import ctypes
import shutil
import sys
import tempfile

# A copy, so that the stand-in drivers beside the built library are out of reach.
with tempfile.TemporaryDirectory() as folder:
    api = ctypes.CDLL(shutil.copy(sys.argv[1], folder))

text = ctypes.create_string_buffer(32)
assert api.kr_getAPIVersionFull(text, ctypes.c_size_t(len(text))) == 6
assert text.value == b"3.70.3"

api.kr_getErrorMessage.restype = ctypes.c_char_p
assert api.kr_getErrorMessage(44) == b"NO_LINK"

lines = []


@ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_longlong, ctypes.c_char_p, ctypes.c_char_p)
def collect(level, _time, function, message):
    lines.append((level, function.decode(), message.decode()))


api.kr_dbg_setlogcallback(3, collect)
assert api.kr_scanBS() == 0
assert api.kr_openBS(7) == 31
api.kr_dbg_setlogcallback(-1, None)

assert lines[0] == (3, "Karvelonite::krsystem::krsystem", "KarvelonAPI version 3.70.3"), lines
assert lines[-1] == (
    1,
    "Karvelonite::krsystem::getSlot",
    "no slot found at index 7; the PXI platform has no driver: FpgaManager could not be loaded "
    "(libFpgaManager.so: cannot open shared object file: No such file or directory)",
), lines
# Each missing driver library is warned of once, with the loader's reason.
assert [message for level, _, message in lines if level == 2] == [
    "the PXI platform has no driver: FpgaManager could not be loaded "
    "(libFpgaManager.so: cannot open shared object file: No such file or directory)",
    "the USB platform has no driver: FTD3XX could not be loaded "
    "(libFTD3XX.so: cannot open shared object file: No such file or directory)",
], lines
