#!/usr/bin/env python3
"""Checks the export and import tables of the Windows deliverables.

The installer finds a custom action's entry point by its exact name, so every
library must export exactly its entry points, undecorated, in both the 32-bit
and the 64-bit build; and it must need nothing beyond system DLLs, since
nothing else is installed beside it.

usage: check_binaries.py <out folder with i686/ and x86_64/>
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# DLLs that every supported Windows has.
SYSTEM_DLLS = {
    "advapi32.dll", "kernel32.dll", "msi.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "netapi32.dll", "rpcrt4.dll", "userenv.dll", "version.dll",
}


def read_def(path):
    """The library name and the exported names of a module-definition file."""
    library, names, in_exports = None, [], False
    for raw in path.read_text().splitlines():
        line = raw.split(";", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        keyword = words[0].upper()
        if keyword == "LIBRARY":
            library = words[1].strip('"')
            in_exports = False
        elif keyword == "EXPORTS":
            in_exports = True
        elif in_exports:
            names.append(words[0].split("=", 1)[0])
    return library, names


def deliverables(root=ROOT):
    """Every custom-action library, by its .def file, and the exact names it exports."""
    exports = {}
    for path in sorted(root.glob("*/*.def")):
        if path.parts[-2] in ("tests", "build", "out"):
            continue
        library, names = read_def(path)
        if library is None or not names:
            raise SystemExit(f"{path}: no LIBRARY name or no exports")
        exports[f"{library}.dll"] = names
    return exports


def objdump(path):
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(path)], check=True, capture_output=True,
                          text=True).stdout


def exports_of(dump):
    names = []
    in_table = False
    for line in dump.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
            continue
        if in_table:
            m = re.match(r"\s+\[\s*\d+\]\s+(\S+)$", line)
            if not m:
                break
            names.append(m.group(1))
    return names


def imports_of(dump):
    return [m.group(1) for m in re.finditer(r"DLL Name: (\S+)", dump)]


def main():
    out = Path(sys.argv[1])
    passed = failed = 0

    def check(ok, what):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print(f"FAIL {what}")

    exports = deliverables()
    check(bool(exports), "the .def files of the libraries were found")
    for arch in ("i686", "x86_64"):
        for dll, expected in exports.items():
            path = out / arch / dll
            check(path.exists(), f"{arch}/{dll} was built")
            if not path.exists():
                continue
            dump = objdump(path)
            machine = "i386" if arch == "i686" else "x86-64"
            check(f"file format pei-{machine}" in subprocess.run(
                ["x86_64-w64-mingw32-objdump", "-f", str(path)], capture_output=True, text=True).stdout,
                f"{arch}/{dll} is a {machine} image")
            got = exports_of(dump)
            check(sorted(got) == sorted(expected), f"{arch}/{dll} exports {got}, expected {expected}")
            if arch == "i686":
                # __stdcall with the one handle argument: the callee pops 4 bytes.
                symbols = subprocess.run(["i686-w64-mingw32-nm", str(path)], capture_output=True, text=True).stdout
                for name in expected:
                    check(re.search(rf"\s_{name}@4$", symbols, re.M) is not None,
                          f"{arch}/{dll}: {name} uses the custom-action calling convention")
            foreign = [d for d in imports_of(dump) if d.lower() not in SYSTEM_DLLS]
            check(not foreign, f"{arch}/{dll} imports only system DLLs, not {foreign}")
    print(f"binaries: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
