#!/usr/bin/env python3
"""The sample installation: a package whose custom actions call the x86_64
deliverables, taken under Wine through the passes of its life on a machine
prepared with an AutoCAD installation, a Creo Parametric installation, two
SQL Server instances, an earlier generation's scrambled mail password and a
stand-in for the archive server's configuration wizard: a first
installation, a major upgrade to a newer version, a repair and a removal.
Prints each pass's log lines of the custom actions and which of them ran."""

import argparse
import os
import shutil
import sys

from winemsi import Package, package_table, parse_folders

ARCHIVE = "C:\\Program Files\\Fennicor Veltrane\\Archive Server\\"
CREO_COMMON = "C:\\Program Files\\PTC\\Creo 3.0\\Common Files"
# The sample product family: each version is a new product of it.
UPGRADE_CODE = "{3C0E5A6B-7D2F-4B1C-9E8A-5F4D3C2B1A09}"
OLD_MAIL_PASSWORD = "earlier-mail-password"
PRODUCT_KEY = r"HKEY_LOCAL_MACHINE\Software\Marrowdale\Applications\Fennicor Veltrane"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"

# Custom action types, whole: the base type and its flags.
IMMEDIATE = Package.DLL                                                               # 1
SET_SECRET = Package.SET_PROPERTY + Package.HIDE_TARGET                               # 8243
DEFERRED_SECRET = Package.DLL + Package.DEFERRED + Package.NO_IMPERSONATE + Package.HIDE_TARGET  # 11265
COMMIT = Package.DLL + Package.DEFERRED + Package.COMMIT + Package.NO_IMPERSONATE    # 3585
DEFERRED_EXE = Package.EXE + Package.DEFERRED + Package.NO_IMPERSONATE                # 3074

NOT_REMOVING = 'NOT REMOVE~="ALL"'
# A removal of this product of its own, not the one by which a newer version replaces it.
REMOVING = 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'
ARCHIVE_PASSWORDS = "ADMIN_PASSWORD AND SQL_PASSWORD"

# The Wildfire directories and the properties of FindInstalls that give their folders.
WILDFIRE = {"WF364": "INSTALLED_WF3_64", "WF464": "INSTALLED_WF4_64", "WF564": "INSTALLED_WF5_64",
            "WF3": "INSTALLED_WF3", "WF4": "INSTALLED_WF4", "WF5": "INSTALLED_WF5"}

# Every entry point the sample calls, under its action's name.
ACTIONS = ("UpgradeReg", "CreateWebAdminGroup", "Heliomark", "Orvasket", "Orvasket64", "EnumerateInstances",
           "FindInstalls", "UpdateGlimmeronInstallDir", "UpgradePassword", "GetUpgradeRegValues",
           "UninstallProtkDat", "UpdateProtkDat", "Quillomend", "SetPassword", "UpgradePasswordCommit",
           "SetupArchiveServerSilent", "SetupArchiveServer", "RepairTessaband", "UninstallTessaband")
LABELS = ACTIONS + ("gbSetProperty", "gbFindTessaband", "gvRunInstallation")


def sample_package(version="1.0.0"):
    """Builds the sample's package at this version and answers its path.
    Each build is a new product (its own product code) of the sample's
    family; a higher version replaces a lower one (a major upgrade)."""
    from context import deliverable, package_path

    archive_data = ";$".join([ARCHIVE, "C:\\Archive Data", "[ADMIN_PASSWORD]", "sa", "[SQL_PASSWORD]",
                              "Administrators", "Administrators", "WinAuto", "Everyone", "en"])
    # EnumerateInstances fills DBS_SERVER's rows itself: the package holds none
    # of them, since an action can replace only rows that it added.
    combo_box = ("CREATE TABLE `ComboBox` (`Property` CHAR(72) NOT NULL, `Order` SHORT NOT NULL, "
                 "`Value` CHAR(64) NOT NULL, `Text` CHAR(64) LOCALIZABLE PRIMARY KEY `Property`, `Order`)")
    # A package without COM classes: the class list is empty.
    class_table = ("CREATE TABLE `Class` (`CLSID` CHAR(38) NOT NULL, `Context` CHAR(32) NOT NULL, "
                   "`Component_` CHAR(72) NOT NULL PRIMARY KEY `CLSID`, `Context`, `Component_`)")
    file_table = ("CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, "
                  "`FileName` CHAR(255) NOT NULL PRIMARY KEY `File`)")
    feature = ("CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64) "
               "LOCALIZABLE, `Description` CHAR(255) LOCALIZABLE, `Display` SHORT, `Level` SHORT NOT NULL, "
               "`Directory_` CHAR(72), `Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)")
    upgrade = ("CREATE TABLE `Upgrade` (`UpgradeCode` CHAR(38) NOT NULL, `VersionMin` CHAR(20), `VersionMax` "
               "CHAR(20), `Language` CHAR(255), `Attributes` LONG NOT NULL, `Remove` CHAR(255), `ActionProperty` "
               "CHAR(72) NOT NULL PRIMARY KEY `UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, `Attributes`)")
    directory = ("CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), "
                 "`DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)")
    folders = [("ProgramFiles64Folder", "TARGETDIR", "."),
               ("ProgramFilesFolder", "TARGETDIR", "."),
               # The add-in's 64-bit and 32-bit files lie in the FileFormats folder of these.
               ("INSTALLDIR", "ProgramFiles64Folder", "FENNIC~1|Fennicor Veltrane"),
               ("INSTALLDIR32", "ProgramFilesFolder", "FENNIC~1|Fennicor Veltrane")]
    # A Wildfire directory that FindInstalls gives no folder must name none
    # that exists: a folder of this product's that it never makes.
    folders += [(d, "INSTALLDIR", f"NO{d}|no {d}") for d in WILDFIRE]

    package = Package("Vault system sample")
    package.properties.update({"ProductVersion": version, "UpgradeCode": UPGRADE_CODE, "ALLUSERS": "1"})
    # The secret properties and the deferred actions that carry one stay out
    # of the log on Windows; the actions that carry a secret and the ones that
    # set their data hide their targets as well, since a verbose log shows a
    # deferred action's data where it schedules the action. Properties that a
    # user interface sets reach the execution only when they are secure.
    package.property("MsiHiddenProperties", "MAIL_PASSWORD;DBS_PASSWORD;SetPassword;ADMIN_PASSWORD;SQL_PASSWORD;"
                                            "SetupArchiveServerSilent")
    package.property("SecureCustomProperties", "OLDERVERSIONFOUND;MAIL_PASSWORD;ADMIN_PASSWORD;SQL_PASSWORD;"
                                               "DBS_SERVER")
    for name in ("Heliomark", "Orvasket", "Sorrelane", "Tamberlode", "Brasktorn"):
        package.binary(name, deliverable(name + ".dll"))
    package.binary("Quillomend", deliverable("Quillomend.exe"))

    def entry(name, library, entry_point=None, type_=IMMEDIATE):
        package.action(name, type_, library, entry_point or name, sequenced=False)

    entry("UpgradeReg", "Heliomark")
    entry("CreateWebAdminGroup", "Heliomark")
    entry("Heliomark", "Heliomark")
    entry("GetUpgradeRegValues", "Heliomark")
    # Deferred, after the class keys are written: it changes only keys that exist.
    package.action("Quillomend", DEFERRED_EXE, "Quillomend", "[UpgradeRegVals]", sequenced=False)
    entry("Orvasket", "Orvasket")
    entry("Orvasket64", "Orvasket")
    entry("EnumerateInstances", "Sorrelane")
    entry("UpgradePassword", "Sorrelane")
    entry("UpgradePasswordCommit", "Sorrelane", "UpgradePassword", COMMIT)
    # An earlier generation's password, which UpgradePassword puts into
    # DBS_PASSWORD, is the one stored when no new one is given.
    package.action("CarryOldMailPassword", SET_SECRET, "MAIL_PASSWORD", "[DBS_PASSWORD]", sequenced=False)
    package.action("SetPasswordData", SET_SECRET, "SetPassword", "[MAIL_PASSWORD]", sequenced=False)
    # CONTINUE only because Wine's LSA store is a stub that always fails: drop it on Windows.
    entry("SetPassword", "Sorrelane", type_=DEFERRED_SECRET + Package.CONTINUE)
    for wildfire, prop in WILDFIRE.items():
        package.action("Set" + wildfire, Package.SET_PROPERTY, wildfire, f"[{prop}]", sequenced=False)
    for name in ("FindInstalls", "UpdateGlimmeronInstallDir", "UninstallProtkDat", "UpdateProtkDat",
                 "RepairTessaband", "UninstallTessaband"):
        entry(name, "Tamberlode")
    entry("SetupArchiveServer", "Brasktorn")
    package.action("SetArchiveServerData", SET_SECRET, "SetupArchiveServerSilent", archive_data, sequenced=False)
    entry("SetupArchiveServerSilent", "Brasktorn", type_=DEFERRED_SECRET)

    package.execute_sequence([
        "FindRelatedProducts",
        # Migration and creation: never on a removal.
        ("UpgradeReg", NOT_REMOVING),
        ("CreateWebAdminGroup", NOT_REMOVING),
        ("Heliomark", NOT_REMOVING),
        # Detection sets properties only: on every pass.
        "Orvasket",
        "Orvasket64",
        "FindInstalls",
        # The Wildfire directories get their folders before they are resolved.
        *[("Set" + d, p) for d, p in WILDFIRE.items()],
        "UpdateGlimmeronInstallDir",
        ("UpgradePassword", NOT_REMOVING),
        ("CarryOldMailPassword", "DBS_PASSWORD AND NOT MAIL_PASSWORD"),
        "CostInitialize",
        "FileCost",
        "CostFinalize",
        ("GetUpgradeRegValues", NOT_REMOVING),
        # Each secret pair runs only when its password is there.
        ("SetPasswordData", "MAIL_PASSWORD AND " + NOT_REMOVING),
        ("SetArchiveServerData", f"{ARCHIVE_PASSWORDS} AND {NOT_REMOVING}"),
        "InstallValidate",
        # An earlier version goes first, its add-in blocks with it; the new block follows.
        "RemoveExistingProducts",
        ("UninstallProtkDat", REMOVING),
        ("UpdateProtkDat", NOT_REMOVING),
        "InstallInitialize",
        "ProcessComponents",
        "WriteRegistryValues",
        "RegisterClassInfo",
        ("Quillomend", NOT_REMOVING),
        ("SetPassword", "MAIL_PASSWORD AND " + NOT_REMOVING),
        ("UpgradePasswordCommit", NOT_REMOVING),
        ("SetupArchiveServerSilent", f"{ARCHIVE_PASSWORDS} AND {NOT_REMOVING}"),
        "RegisterProduct",
        "PublishFeatures",
        "PublishProduct",
        "InstallFinalize",
        # The interactive wizard needs its files, its registry and a user to answer it.
        ("SetupArchiveServer", f"NOT Installed AND UILevel = 5 AND NOT ({ARCHIVE_PASSWORDS})"),
    ])
    # Run with a reduced or full user interface only.
    package.ui_sequence([
        ("EnumerateInstances", "NOT Installed"),  # before the dialog that shows DBS_SERVER
        "ExecuteAction",
        # The connector's msiexec.exe can start only once this installation's execution has ended.
        ("RepairTessaband", "REINSTALL AND " + NOT_REMOVING),
        ("UninstallTessaband", REMOVING),
    ])
    for create, rows in [
        (combo_box, []), (class_table, []), (file_table, []),
        (feature, ["INSERT INTO `Feature` (`Feature`, `Title`, `Display`, `Level`, `Directory_`, `Attributes`) "
                         "VALUES ('Main', 'Vault system sample', 1, 1, 'INSTALLDIR', 0)"]),
        # Every earlier version of the family; 257: VersionMin inclusive, feature states migrated.
        (upgrade, ["INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, "
                         f"`ActionProperty`) VALUES ('{UPGRADE_CODE}', '0.0.0', '{version}', 257, "
                         "'OLDERVERSIONFOUND')"]),
        (directory, ["INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('TARGETDIR', 'SourceDir')"]
         + ["INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES "
            f"('{d}', '{p}', '{n}')" for d, p, n in folders]),
    ]:
        package.table(create, rows)
    return package.build(package_path(f"sample-{version}.msi"))


# The passes: what each is, the package it runs, msiexec's arguments.
PASSES = (
    ("first installation, silent, over an earlier generation's mail password", "1.0.0", "/i", "/qn",
     {"ADMIN_PASSWORD": "sample-admin-password", "SQL_PASSWORD": "sample-sql-password"}),
    ("major upgrade to 2.0.0, full user interface, no passwords", "2.0.0", "/i", "/qf", {}),
    ("repair, reduced user interface", "2.0.0", "/i", "/qr", {"REINSTALL": "ALL", "REINSTALLMODE": "omus"}),
    ("removal, reduced user interface", "2.0.0", "/x", "/qr", {}),
)


def prepare_machine(wine):
    """The machine of the sample: AutoCAD, Creo Parametric with its folder, two
    SQL Server instances, an earlier generation's scrambled mail password, the
    archive server's folder with a stand-in for its wizard. Answers the
    wizard's path on this machine."""
    from context import test_binary
    from test_mail_password import scrambled

    sql_key = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Microsoft SQL Server"
    acad_key = r"HKEY_LOCAL_MACHINE\Software\Autodesk\AutoCAD\R24.0\ACAD-4101:409"
    creo_key = r"HKEY_LOCAL_MACHINE\Software\PTC\PTC Creo Parametric\3.0\2014150"
    instances = "".join(n + "\0" for n in ("SQLEXPRESS", "MSSQLSERVER")) + "\0"

    def reg(text):
        return text.replace("\\", "\\\\")

    acad_folder = reg("C:\\Program Files\\Autodesk\\AutoCAD 2021")
    creo_folder = reg("C:\\Program Files\\PTC\\Creo 3.0\\Parametric")
    wine.reg_import(
        f"[{acad_key}]\n\"Release\"=\"R24.0\"\n\"ProductName\"=\"AutoCAD 2021\"\n\"AcadLocation\"=\"{acad_folder}\"\n\n"
        f"[{creo_key}]\n\"InstallDir\"=\"{creo_folder}\"\n\"CommonFilesLocation\"=\"{reg(CREO_COMMON)}\"\n\n"
        f"[{sql_key}]\n\"InstalledInstances\"=hex(7):"
        + ",".join(f"{b:02x}" for b in instances.encode("utf-16-le")) + "\n\n"
        f"[{PRODUCT_KEY}]\n\"Location\"=\"{reg(ARCHIVE)}\"\n\n"
        f"[{PRODUCT_KEY}\\MailService]\n\"Custom\"={scrambled('0123456789' + OLD_MAIL_PASSWORD)}\n")
    os.makedirs(wine.unix_path(CREO_COMMON), exist_ok=True)
    wizard = wine.unix_path(ARCHIVE + "Vornacle.exe")
    os.makedirs(os.path.dirname(wizard), exist_ok=True)
    shutil.copy(test_binary("wizard_stand_in.exe"), wizard)
    return wizard



def clean_machine(wine, wizard):
    for key in (r"HKLM\Software\Autodesk", r"HKLM\Software\PTC", r"HKLM\Software\Microsoft\Microsoft SQL Server",
                PRODUCT_KEY + r"\MailService", PRODUCT_KEY + r"\ArchiveServer"):
        wine.reg_delete(key)
    wine.reg_import(f"[{PRODUCT_KEY}]\n\"Location\"=-\n\"SharedLocation\"=-\n\"DefaultLanguage\"=-\n")
    shutil.rmtree(os.path.dirname(wizard), ignore_errors=True)
    shutil.rmtree(wine.unix_path("C:\\Program Files\\PTC"), ignore_errors=True)


def protk_blocks(wine):
    """How many add-in blocks the Creo installation's protk.dat holds (None without the file)."""
    path = wine.unix_path(CREO_COMMON + "\\text\\protk.dat")
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read().count(b"name KESTROVANE")


def product_code(package):
    return {row["Property"]: row["Value"] for row in package_table(package, "Property")}["ProductCode"]


def run_passes(wine):
    """Takes the sample through its passes on a prepared machine; answers,
    per pass: its description, its msiexec run, the wizard's command line
    when a wizard was started in it, the add-in blocks of protk.dat and the
    versions of the sample installed after it."""
    wizard = prepare_machine(wine)
    packages = {}
    results = []
    try:
        for description, version, action, ui, props in PASSES:
            if version not in packages:
                packages[version] = sample_package(version)
            if os.path.exists(wizard + ".cmdline"):
                os.unlink(wizard + ".cmdline")
            run = wine.msiexec(packages[version], action=action, ui=ui, props=props)
            started = None
            if os.path.exists(wizard + ".cmdline"):
                with open(wizard + ".cmdline", "rb") as f:
                    started = f.read().decode("utf-16-le")
            installed = [v for v, package in packages.items() if wine.reg_key_exists(rf"{UNINSTALL}\{product_code(package)}")]
            results.append((description, run, started, protk_blocks(wine), installed))
    finally:
        # A pass that stopped half-way leaves no installed sample behind.
        for package in reversed(list(packages.values())):
            wine.run("wine64", "msiexec", "/x", package, "/qn", check=False)
        clean_machine(wine, wizard)
    return results


def ran(run, action):
    """Whether an action ran in a pass, and how it ended: 'succeeded',
    'failed', or None when its condition kept it from running."""
    # Wine logs a deferred action when it is scheduled and again when it runs.
    results = run.action_results(action)
    if not results:
        return None
    return "succeeded" if results[-1] == 1 else "failed"


def main():
    parse_folders(argparse.ArgumentParser())  # sets the harness up
    from context import wine

    wine.start()
    try:
        results = run_passes(wine)
    finally:
        wine.stop()
    good = True
    for description, run, started, blocks, installed in results:
        print(f"-- {description}")
        for line in run.log_lines:
            if line.startswith(LABELS) and ": (" in line:
                print("  " + line)
        for action in ACTIONS:
            result = ran(run, action)
            if result is None:
                continue
            if action == "SetPassword":
                result = "ran (its status is ignored here: Wine's LSA store always fails)"
            print(f"  {action}: {result}")
        if "SetPassword" in run.properties:
            carried = run.properties["SetPassword"] == OLD_MAIL_PASSWORD
            print("  SetPassword was handed the earlier generation's password: " + ("yes" if carried else "no"))
        if started:
            # The passwords stand on the wizard's command line: not shown here.
            for secret in ("sample-admin-password", "sample-sql-password"):
                started = started.replace(secret, "***")
            print("  the wizard was started with: " + started)
        print("  add-in blocks in the Creo installation's protk.dat: " + ("no file" if blocks is None else str(blocks)))
        print("  installed afterwards: " + (", ".join(installed) or "nothing"))
        print(f"  msiexec exit code (low 8 bits): {run.exit_low8}")
        good = good and run.exit_low8 == 0
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
