"""scripts/test answers a request for its usage, or a stage that it does not know, at once and
without running any stage.

Usage: usage.py SCRIPT
"""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

SCRIPT = sys.argv[1]
# Far more than an answer takes, and far less than any stage.
LONGEST_ANSWER_S = 10

# The arguments, the exit code, and the stream that must carry the usage.
CASES = [
    (["--help"], 0, "stdout"),
    (["-h"], 0, "stdout"),
    (["release", "--help"], 0, "stdout"),
    (["no-such-stage"], 2, "stderr"),
    (["release", "no-such-stage"], 2, "stderr"),
]


def run(arguments):
    """Runs the script, and kills it at the first banner of a stage, before that stage does much."""
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(
            ["bash", SCRIPT, *arguments],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=errors,
            start_new_session=True,
        )
        kill = lambda: os.killpg(process.pid, signal.SIGKILL)
        watchdog = threading.Timer(LONGEST_ANSWER_S, kill)
        watchdog.start()
        began = time.monotonic()
        output = []
        for line in process.stdout:
            output.append(line.decode())
            if line.startswith(b"== "):
                kill()
                break
        code = process.wait()
        took = time.monotonic() - began
        watchdog.cancel()
        process.stdout.close()
        errors.seek(0)
        return code, "".join(output), errors.read().decode(), took


def faults(arguments, expected_code, usage_stream):
    code, stdout, stderr, took = run(arguments)
    streams = {"stdout": stdout, "stderr": stderr}
    other = "stderr" if usage_stream == "stdout" else "stdout"
    found = []
    if any(line.startswith("== ") for line in stdout.splitlines()):
        found.append("it ran a stage")
    if took >= LONGEST_ANSWER_S:
        found.append(f"it took {took:.1f} s")
    if code != expected_code:
        found.append(f"exit code {code}, not {expected_code}")
    if "Usage: scripts/test [STAGE...]\n" not in streams[usage_stream]:
        found.append(f"no usage on {usage_stream}")
    if "\n  release " not in streams[usage_stream]:
        found.append(f"the stages are not listed on {usage_stream}")
    if streams[other]:
        found.append(f"{other} is not empty")
    if expected_code == 2 and "no stage 'no-such-stage'" not in stderr:
        found.append("the unknown stage is not named")
    return found, stdout, stderr


failed = False
for arguments, code, usage_stream in CASES:
    found, stdout, stderr = faults(arguments, code, usage_stream)
    if found:
        failed = True
        print(f"scripts/test {' '.join(arguments)}: {'; '.join(found)}", file=sys.stderr)
        print(f"--- stdout\n{stdout}--- stderr\n{stderr}---", file=sys.stderr)
sys.exit(1 if failed else 0)
