"""Checks that a benchmark's cost per block stays flat as the input grows.

Runs the benchmark binary at a small and a large size (ten times larger) and
compares the best "time_per_block" of a few repetitions: work that grows with
the square of the input costs ten times as much per block at the large size,
work that grows with the input about the same.
"""

import json
import subprocess
import sys

SMALL, LARGE = 500, 5000
LIMIT = 3.0  # the large size may cost this many times as much per block


def main():
    binary = sys.argv[1]
    run = subprocess.run(
        [binary, f"--benchmark_filter=/({SMALL}|{LARGE})$", "--benchmark_format=json",
         "--benchmark_repetitions=3", "--benchmark_min_time=0.1"],
        check=True, capture_output=True, text=True)
    best = {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("error_occurred"):
            print(f"{b['name']}: {b.get('error_message')}")
            return 1
        if b.get("run_type") != "iteration":
            continue
        family, size = b["run_name"].rsplit("/", 1)
        key = (family, int(size))
        best[key] = min(best.get(key, float("inf")), b["time_per_block"])
    families = sorted({family for family, _ in best})
    if not families:
        print("no benchmark ran")
        return 1
    failed = False
    for family in families:
        small, large = best[(family, SMALL)], best[(family, LARGE)]
        ratio = large / small
        ok = ratio <= LIMIT
        failed |= not ok
        print(f"{family}: {small * 1e6:.3f} us per block at {SMALL}, {large * 1e6:.3f} us at {LARGE}: "
              f"{ratio:.2f} times, at most {LIMIT} {'ok' if ok else 'GROWS'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
