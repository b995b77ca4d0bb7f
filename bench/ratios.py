"""Runs the benchmarks, and prints each one's time as a multiple of its baseline's."""

import argparse
import json
import subprocess
import sys

# what is measured, its benchmark, its baseline, the highest ratio allowed
TARGETS = [
    ("unpack 384 10-bit samples", "unpack10", "copyRow", 3.0),
    ("unpack 384 12-bit samples", "unpack12", "copyRow", 3.0),
    ("a packet's whole road", "wholeRoad", "twoCopies", 1.5),
    ("the same, read 100 ms late", "coldRoad", "coldCopies", 1.5),
    ("a packet in an electrode record", "readElectrodeData", "readPackets", 1.5),
]

NANOSECONDS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def median(values):
    ordered = sorted(values)
    half = len(ordered) // 2
    return ordered[half] if len(ordered) % 2 else (ordered[half - 1] + ordered[half]) / 2


def median_times(program, repetitions, seconds):
    """A busy machine slows some runs and spares others; the median of many short, shuffled runs
    is what a run usually takes, where the best would be a lucky one."""
    report = subprocess.check_output([
        program,
        "--benchmark_format=json",
        "--benchmark_enable_random_interleaving=true",
        f"--benchmark_repetitions={repetitions}",
        f"--benchmark_min_time={seconds}",
    ])
    times = {}
    for run in json.loads(report)["benchmarks"]:
        if run.get("error_occurred"):
            sys.exit(f"{run['name']}: {run['error_message']}")
        if run["run_type"] == "iteration":
            time = run["cpu_time"] * NANOSECONDS[run["time_unit"]]
            times.setdefault(run["run_name"], []).append(time)
    return {name: median(values) for name, values in times.items()}


def main():
    parser = argparse.ArgumentParser(prog="scripts/bench", description=__doc__)
    parser.add_argument("program", help=argparse.SUPPRESS)
    parser.add_argument("--check", action="store_true", help="fail if a ratio misses its target")
    parser.add_argument("--brief", action="store_true", help="only see that everything runs")
    options = parser.parse_args()

    if options.brief:
        print("Ran", ", ".join(sorted(median_times(options.program, repetitions=1, seconds=0.01))))
        return 0

    times = median_times(options.program, repetitions=40, seconds=0.04)
    missed = False
    print(f"{'':<34}{'time':>12}{'baseline':>12}{'ratio':>8}{'target':>8}")
    for title, name, baseline, target in TARGETS:
        ratio = times[name] / times[baseline]
        missed |= ratio > target
        print(f"{title:<34}{times[name]:>9.1f} ns{times[baseline]:>9.1f} ns"
              f"{ratio:>7.2f}x{target:>7.1f}x{'  MISSED' if ratio > target else ''}")
    return int(options.check and missed)


if __name__ == "__main__":
    sys.exit(main())
