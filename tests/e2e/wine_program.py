#!/usr/bin/env python3
"""Runs one Windows program under the harness's Wine (its prefix, its server
and its settings), with the program's output on this terminal, and exits
with the program's exit code.

usage: wine_program.py [--build DIR] [--out DIR] PROGRAM [ARGS...]
"""

import argparse
import sys

from winemsi import parse_folders


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("args", nargs=argparse.REMAINDER)
    args = parse_folders(parser)
    from context import wine

    wine.start()
    try:
        return wine.run_program(args.program, *args.args)
    finally:
        wine.stop()


if __name__ == "__main__":
    sys.exit(main())
