#!/usr/bin/env python3
"""The sample installation: a package whose custom actions call the x86_64
deliverables, installed under Wine on a machine prepared with an AutoCAD
installation; prints the custom actions' log lines and their results."""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--out")
    args = parser.parse_args()
    if args.build:
        os.environ["E2E_BUILD"] = args.build
    if args.out:
        os.environ["E2E_OUT"] = args.out
    sys.path.insert(0, HERE)
    from context import deliverable, package_path, wine
    from winemsi import Package

    wine.start()
    try:
        wine.reg_import(
            "[HKEY_LOCAL_MACHINE\\Software\\Autodesk\\AutoCAD\\R24.0\\ACAD-4101:409]\n"
            "\"Release\"=\"R24.0\"\n\"ProductName\"=\"AutoCAD 2021\"\n"
            "\"AcadLocation\"=\"C:\\\\Program Files\\\\Autodesk\\\\AutoCAD 2021\"\n")
        package = (Package("Vault system sample")
                   .binary("Orvasket", deliverable("Orvasket.dll"))
                   .action("Orvasket", Package.DLL, "Orvasket", "Orvasket")
                   .action("Orvasket64", Package.DLL, "Orvasket", "Orvasket64")
                   .build(package_path("sample.msi")))
        run = wine.msiexec(package)
        ours = ("Orvasket", "gbSetProperty")
        for line in run.log_lines:
            if line.startswith(ours) and ": (" in line:
                print("  " + line)
        for action in ("Orvasket", "Orvasket64"):
            print(f"  {action}: return value {run.action_results(action)}")
        print(f"msiexec exit code (low 8 bits): {run.exit_low8}")
        wine.reg_delete(r"HKLM\Software\Autodesk")
        return 0 if run.exit_low8 == 0 else 1
    finally:
        wine.stop()


if __name__ == "__main__":
    sys.exit(main())
