#!/usr/bin/env python3
"""Checks the export and import tables of the Windows deliverables.

The installer finds a custom action's entry point by its exact name, so every
library must export exactly its entry points, undecorated, in both the 32-bit
and the 64-bit build; and it must need nothing beyond system DLLs, since
nothing else is installed beside it. The program is a windowless (GUI
subsystem) image that exports nothing and calls nothing of the platform but
the functions named for it, besides its C runtime.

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

# The programs: beside the C runtime's own imports (kernel32.dll, msvcrt.dll),
# every DLL they may import from and exactly the functions they take from it.
PROGRAMS = {
    "Quillomend.exe": {"advapi32.dll": {"RegOpenKeyExW", "RegSetValueExW", "RegCloseKey"}},
}
RUNTIME_DLLS = {"kernel32.dll", "msvcrt.dll"}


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


def imported_functions(dump):
    """{dll name in lower case: set of function names} of the import table."""
    functions, current = {}, None
    for line in dump.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = functions.setdefault(m.group(1).lower(), set())
            continue
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if current is not None and m:
            current.add(m.group(1))
        elif not line.strip():
            current = None
    return functions


def machine_matches(path, arch):
    machine = "i386" if arch == "i686" else "x86-64"
    return f"file format pei-{machine}" in subprocess.run(
        ["x86_64-w64-mingw32-objdump", "-f", str(path)], capture_output=True, text=True).stdout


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

    def built_image(arch, name):
        """The objdump of a deliverable that was built for arch, else None."""
        path = out / arch / name
        check(path.exists(), f"{arch}/{name} was built")
        if not path.exists():
            return None
        check(machine_matches(path, arch), f"{arch}/{name} is an image for {arch}")
        return objdump(path)

    exports = deliverables()
    check(bool(exports), "the .def files of the libraries were found")
    for arch in ("i686", "x86_64"):
        for dll, expected in exports.items():
            dump = built_image(arch, dll)
            if dump is None:
                continue
            got = exports_of(dump)
            check(sorted(got) == sorted(expected), f"{arch}/{dll} exports {got}, expected {expected}")
            if arch == "i686":
                # __stdcall with the one handle argument: the callee pops 4 bytes.
                symbols = subprocess.run(["i686-w64-mingw32-nm", str(out / arch / dll)], capture_output=True,
                                         text=True).stdout
                for name in expected:
                    check(re.search(rf"\s_{name}@4$", symbols, re.M) is not None,
                          f"{arch}/{dll}: {name} uses the custom-action calling convention")
            foreign = [d for d in imports_of(dump) if d.lower() not in SYSTEM_DLLS]
            check(not foreign, f"{arch}/{dll} imports only system DLLs, not {foreign}")
        for program, allowed in PROGRAMS.items():
            dump = built_image(arch, program)
            if dump is None:
                continue
            check(re.search(r"^Subsystem\s+00000002\s", dump, re.M) is not None,
                  f"{arch}/{program} is a windowless GUI program")
            check(not exports_of(dump), f"{arch}/{program} exports nothing")
            imported = imported_functions(dump)
            foreign = sorted(set(imported) - RUNTIME_DLLS - set(allowed))
            check(not foreign, f"{arch}/{program} imports nothing from {foreign}")
            for dll, functions in allowed.items():
                got = imported.get(dll, set())
                check(got == functions,
                      f"{arch}/{program} takes {sorted(got)} from {dll}, expected {sorted(functions)}")
    print(f"binaries: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
