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
    finally:
        context.wine.stop()
    failed = len(result.failures) + len(result.errors)
    print(f"e2e: {result.testsRun - failed} passed, {failed} failed")
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
