"""Repair and removal of the connector product inside a real installation
under Wine: a stand-in product of the tests' own is installed with the
configured connector upgrade code; RepairTessaband and UninstallTessaband
start msiexec.exe for its product code, and the removal takes it away. The
started msiexec.exe logs its arguments to the run's traced standard error;
the stand-in's package records each of its runs (tests/e2e/record_run.cpp).
The actions do not wait for msiexec.exe: the test waits, with a time limit.

Known Wine difference: Wine's msiexec does not repair by product code (it
ends at once for "/f... {code}"), so under Wine the repair is seen only as
msiexec.exe started with the right arguments."""

import os
import re
import time
import unittest

from context import BUILD, deliverable, package_path, test_binary, wine
from winemsi import Package, new_guid

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
RUNS = r"HKLM\Software\VaultE2E\Runs"


def build_setting(name):
    """A build setting of the x86_64 build, as CMake cached it."""
    with open(os.path.join(BUILD, "win64", "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(rf"^{name}:\w+=(.*)$", line.rstrip("\n"))
            if m:
                return m.group(1)
    raise KeyError(name)


def connector_package(product_code, upgrade_code):
    """A product with one feature and nothing else, registered and published
    like any installed product; RecordRun notes every run of its package."""
    feature = ("CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64) "
               "LOCALIZABLE, `Description` CHAR(255) LOCALIZABLE, `Display` SHORT, `Level` SHORT NOT NULL, "
               "`Directory_` CHAR(72), `Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)")
    directory = ("CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), "
                 "`DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)")
    package = Package("Connector stand-in")
    package.properties.update({"ProductCode": product_code, "UpgradeCode": upgrade_code, "ALLUSERS": "1"})
    for name in ("CostInitialize", "FileCost", "CostFinalize", "InstallValidate"):
        package.standard(name, script=False)
    package.binary("E2e", test_binary("E2eActions.dll")).action("RecordRun", Package.DLL, "E2e", "RecordRun")
    for name in ("ProcessComponents", "RegisterProduct", "PublishFeatures", "PublishProduct"):
        package.standard(name)
    return (package
            .table(feature, ["INSERT INTO `Feature` (`Feature`, `Title`, `Display`, `Level`, `Directory_`, "
                             "`Attributes`) VALUES ('Main', 'Connector', 1, 1, 'TARGETDIR', 0)"])
            .table(directory, ["INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('TARGETDIR', "
                               "'SourceDir')"])
            .build(package_path("connector_stand_in.msi")))


def wait_for(check, seconds=60):
    """Polls until check() is true (at most `seconds`); the answer of the last try."""
    deadline = time.monotonic() + seconds
    while True:
        if check():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(1)


class ConnectorProduct(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        dll = deliverable("Tamberlode.dll")
        cls.product_code = new_guid()
        cls.connector = connector_package(cls.product_code, build_setting("TESSABAND_UPGRADE_CODE"))
        cls.packages = {}
        for entry in ("RepairTessaband", "UninstallTessaband"):
            cls.packages[entry] = (Package(f"Connector {entry}")
                                   .binary("Tamberlode", dll)
                                   .action(entry, Package.DLL, "Tamberlode", entry)
                                   .build(package_path(f"{entry}.msi")))

    def record(self):
        return wine.reg_values(rf"{RUNS}\{self.product_code}") or {}

    def installed(self):
        return wine.reg_key_exists(rf"{UNINSTALL}\{self.product_code}")

    def run_entry(self, entry):
        run = wine.msiexec(self.packages[entry], debug="trace+msiexec")
        self.assertEqual(run.exit_low8, 0)
        self.assertEqual(run.action_results(entry), [1])
        return run, run.lines_starting(entry + ": (", "gbFindTessaband: (", "gvRunInstallation: (")

    def test_repair_then_removal_then_nothing_to_do(self):
        self.addCleanup(wine.reg_delete, r"HKLM\Software\VaultE2E")
        # A test that stops half-way leaves no installed stand-in behind.
        self.addCleanup(lambda: self.installed() and wine.run("wine64", "msiexec", "/x", self.product_code, "/qn",
                                                              check=False))
        run = wine.msiexec(self.connector)
        self.assertEqual(run.exit_low8, 0)
        self.assertTrue(self.installed(), "the stand-in is registered as an installed product")
        self.assertEqual(self.record(), {"Count": 1, "Last": "install"})

        run, lines = self.run_entry("RepairTessaband")
        self.assertEqual(lines, [
            "RepairTessaband: (0) Repairing Tessaband...",
            "gbFindTessaband: (0) Tessaband was found",
            f"gvRunInstallation: (0) Command: msiexec.exe /fm {self.product_code} /qn",
            "gvRunInstallation: (0) msiexec.exe succeeded!",
        ])
        self.assertTrue(run.started_msiexec(["/fm", self.product_code, "/qn"]))
        self.assertTrue(self.installed())

        run, lines = self.run_entry("UninstallTessaband")
        self.assertEqual(lines, [
            "UninstallTessaband: (0) Uninstalling Tessaband...",
            "gbFindTessaband: (0) Tessaband was found",
            f"gvRunInstallation: (0) Command: msiexec.exe /x {self.product_code} /qb",
            "gvRunInstallation: (0) msiexec.exe succeeded!",
        ])
        self.assertTrue(run.started_msiexec(["/x", self.product_code, "/qb"]))
        self.assertTrue(wait_for(lambda: not self.installed()), "msiexec.exe removed the stand-in")
        self.assertEqual(self.record()["Last"], "remove")

        run, lines = self.run_entry("RepairTessaband")
        self.assertEqual(lines, [
            "RepairTessaband: (0) Repairing Tessaband...",
            "gbFindTessaband: (0) Tessaband product is not installed",
        ])
        self.assertFalse(run.started_msiexec(["/fm", self.product_code, "/qn"], seconds=0))


if __name__ == "__main__":
    unittest.main()
