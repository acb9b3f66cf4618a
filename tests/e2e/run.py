#!/usr/bin/env python3
"""Runs the end-to-end tests (test_*.py beside this file) with one Wine for
the whole run.

usage: run.py [--build DIR] [--out DIR] [-k PATTERN]
"""

import argparse
import os
import sys
import time
import unittest

from winemsi import parse_folders

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-k", dest="pattern", action="append")
    args = parse_folders(parser)  # also sets the harness up for --build and --out
    import context  # noqa: E402

    loader = unittest.TestLoader()
    if args.pattern:
        loader.testNamePatterns = [f"*{p}*" for p in args.pattern]
    suite = loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)

    started = time.monotonic()
    context.wine.start()
    print(f"wine ready in {time.monotonic() - started:.1f} s", flush=True)
    try:
        result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
        # Wine's installer now and then fails a run for reasons of its own (seen:
        # msiexec exiting with 1 and nothing in its standard error). A test that
        # failed is run once more, alone; one that then passes is named below as
        # flaky, and a second failure stands.
        # A failure inside a subTest is reported for the subtest, whose id names
        # no test that can be loaded: the test that holds it runs again, once
        # however many of its subtests failed.
        failing = {}
        for test, _ in result.failures + result.errors:
            held = getattr(test, "test_case", test)
            failing.setdefault(held.id(), held)
        retried = [test for test in failing.values() if isinstance(test, unittest.TestCase)]
        flaky = []
        for test in retried:
            again = unittest.TestLoader().loadTestsFromName(test.id())
            print(f"running again: {test.id()}", flush=True)
            if unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(again).wasSuccessful():
                flaky.append(test.id())
    finally:
        context.wine.stop()
    failed = len(failing) - len(flaky)
    for name in flaky:
        print(f"flaky (failed once, passed when run again): {name}")
    print(f"e2e: {result.testsRun - failed} passed, {failed} failed")
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
