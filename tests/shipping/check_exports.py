"""Checks that a built library exports what its header declares, and nothing else.

Usage: check_exports.py HEADER LIBRARY OBJDUMP
"""
import re
import subprocess
import sys
from pathlib import Path

header, library, objdump = sys.argv[1:]


def dump(option):
    return subprocess.check_output([objdump, option, library], text=True)


def readable(symbol):
    """A function of the namespace as "Karvelonite::name"; any other symbol as it is."""
    match = re.match(r"_ZN11Karvelonite(\d+)(.*)", symbol)
    if match and match[2][int(match[1]):].startswith("E"):
        return "Karvelonite::" + match[2][: int(match[1])]
    return symbol


functions = re.findall(r"^KARVELON_API [^(]*?(\w+)\(", Path(header).read_text(), re.M)
twins = ["kr_" + name for name in functions if not name.startswith("kr_")]
assert (len(functions), len(twins)) == (177, 165), (len(functions), len(twins))
expected = ["Karvelonite::" + name for name in functions] + twins

if library.endswith(".dll"):
    headers = dump("-p")
    names = headers.split("[Ordinal/Name Pointer] Table")[1].split("\n\n")[0]
    symbols = re.findall(r"(\S+)$", names, re.M)
    needed = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
    assert needed <= {"kernel32.dll", "msvcrt.dll"}, needed
    assert "3.70.3".encode("utf-16-le") in Path(library).read_bytes(), "no version resource"
else:
    rows = [row for row in dump("-T").splitlines() if re.match(r"[0-9a-f]{16} ", row)]
    symbols = [row.split()[-1] for row in rows if "*UND*" not in row]
    assert re.search(r"SONAME\s+libKarvelonAPI\.so\.3$", dump("-p"), re.M), "no versioned soname"

exported = [readable(symbol) for symbol in symbols]
assert sorted(exported) == sorted(expected), sorted(set(exported) ^ set(expected))
print(f"{len(functions)} functions and {len(twins)} twins, and nothing else")
