#!/usr/bin/env python3
"""The sample installation: a package whose custom actions call the x86_64
deliverables, installed under Wine on a machine prepared with an AutoCAD
installation, a Creo Parametric installation, two SQL Server instances and a
stand-in for the archive server's configuration wizard;
prints the custom actions' log lines and their results."""

import argparse
import os
import shutil
import sys

from winemsi import Package, parse_folders

ARCHIVE = "C:\\Program Files\\Fennicor Veltrane\\Archive Server\\"


def sample_package():
    """Builds the sample's package and answers its path."""
    from context import deliverable, package_path

    archive_data = ";$".join([ARCHIVE, "C:\\Archive Data", "[ADMIN_PASSWORD]", "sa", "[SQL_PASSWORD]",
                              "Administrators", "Administrators", "WinAuto", "Everyone", "en"])
    combo_box = ("CREATE TABLE `ComboBox` (`Property` CHAR(72) NOT NULL, `Order` SHORT NOT NULL, "
                 "`Value` CHAR(64) NOT NULL, `Text` CHAR(64) LOCALIZABLE PRIMARY KEY `Property`, `Order`)")
    # A package without COM classes: the class list is empty.
    class_table = ("CREATE TABLE `Class` (`CLSID` CHAR(38) NOT NULL, `Context` CHAR(32) NOT NULL, "
                   "`Component_` CHAR(72) NOT NULL PRIMARY KEY `CLSID`, `Context`, `Component_`)")
    file_table = ("CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, "
                  "`FileName` CHAR(255) NOT NULL PRIMARY KEY `File`)")
    # The secret properties and the deferred action that carries one stay out
    # of the log on Windows; the actions that carry a secret and the ones
    # that set their data hide their targets as well, since a verbose log
    # shows a deferred action's data where it schedules the action. The
    # deferred actions change the machine (HKLM, the LSA, the wizard): they
    # run without impersonation, as under UAC the user's filtered token is
    # refused there.
    return (Package("Vault system sample")
            .property("MsiHiddenProperties", "MAIL_PASSWORD;DBS_PASSWORD;SetPassword;ADMIN_PASSWORD;"
                      "SQL_PASSWORD;SetupArchiveServerSilent")
            .binary("Heliomark", deliverable("Heliomark.dll"))
            .binary("Orvasket", deliverable("Orvasket.dll"))
            .binary("Sorrelane", deliverable("Sorrelane.dll"))
            .binary("Tamberlode", deliverable("Tamberlode.dll"))
            .binary("Quillomend", deliverable("Quillomend.exe"))
            .binary("Brasktorn", deliverable("Brasktorn.dll"))
            .action("UpgradeReg", Package.DLL, "Heliomark", "UpgradeReg")
            .action("CreateWebAdminGroup", Package.DLL, "Heliomark", "CreateWebAdminGroup")
            .action("Heliomark", Package.DLL, "Heliomark", "Heliomark")
            .action("Orvasket", Package.DLL, "Orvasket", "Orvasket")
            .action("Orvasket64", Package.DLL, "Orvasket", "Orvasket64")
            .action("EnumerateInstances", Package.DLL, "Sorrelane", "EnumerateInstances")
            .action("FindInstalls", Package.DLL, "Tamberlode", "FindInstalls")
            .action("GetUpgradeRegValues", Package.DLL, "Heliomark", "GetUpgradeRegValues")
            .action("Quillomend", Package.EXE, "Quillomend", "[UpgradeRegVals]")
            .action("UpgradePassword", Package.DLL, "Sorrelane", "UpgradePassword")
            # A repair or a removal has no MAIL_PASSWORD: SetPassword would store an empty secret.
            .action("SetPasswordData", Package.SET_PROPERTY + Package.HIDE_TARGET, "SetPassword",
                    "[MAIL_PASSWORD]", condition="NOT Installed OR MAIL_PASSWORD")
            .action("SetPassword",
                    # CONTINUE only because Wine's LSA store is a stub that always fails: drop it on Windows.
                    Package.DLL + Package.DEFERRED + Package.NO_IMPERSONATE + Package.CONTINUE
                    + Package.HIDE_TARGET, "Sorrelane", "SetPassword",
                    condition="NOT Installed OR MAIL_PASSWORD", deferred=True)
            .action("UpgradePasswordCommit",
                    Package.DLL + Package.DEFERRED + Package.COMMIT + Package.NO_IMPERSONATE, "Sorrelane",
                    "UpgradePassword", deferred=True)
            .action("RepairTessaband", Package.DLL, "Tamberlode", "RepairTessaband")
            .action("UninstallTessaband", Package.DLL, "Tamberlode", "UninstallTessaband")
            .action("UpdateGlimmeronInstallDir", Package.DLL, "Tamberlode", "UpdateGlimmeronInstallDir")
            # On removal UninstallProtkDat alone takes the add-in out of protk.dat; UpdateProtkDat
            # runs the same removal before it registers the add-in anew.
            .action("UninstallProtkDat", Package.DLL, "Tamberlode", "UninstallProtkDat")
            .action("UpdateProtkDat", Package.DLL, "Tamberlode", "UpdateProtkDat", condition='NOT REMOVE~="ALL"')
            .action("SetupArchiveServer", Package.DLL, "Brasktorn", "SetupArchiveServer")
            # A repair or a removal has no passwords: the silent wizard would run with empty ones.
            .action("SetArchiveServerData", Package.SET_PROPERTY + Package.HIDE_TARGET,
                    "SetupArchiveServerSilent", archive_data,
                    condition="NOT Installed OR (ADMIN_PASSWORD AND SQL_PASSWORD)")
            .action("SetupArchiveServerSilent",
                    Package.DLL + Package.DEFERRED + Package.NO_IMPERSONATE + Package.HIDE_TARGET, "Brasktorn",
                    "SetupArchiveServerSilent", condition="NOT Installed OR (ADMIN_PASSWORD AND SQL_PASSWORD)",
                    deferred=True)
            .table(combo_box)
            .table(class_table)
            .table(file_table)
            .build(package_path("sample.msi")))


def main():
    parse_folders(argparse.ArgumentParser())  # sets the harness up
    from context import test_binary, wine

    sql_key = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Microsoft SQL Server"
    acad_key = r"HKEY_LOCAL_MACHINE\Software\Autodesk\AutoCAD\R24.0\ACAD-4101:409"
    creo_key = r"HKEY_LOCAL_MACHINE\Software\PTC\PTC Creo Parametric\3.0\2014150"
    instances = "".join(n + "\0" for n in ("SQLEXPRESS", "MSSQLSERVER")) + "\0"
    product_key = r"HKEY_LOCAL_MACHINE\Software\Marrowdale\Applications\Fennicor Veltrane"
    # The archive server's configuration wizard lies outside this system: a
    # stand-in of the tests plays it, and records its command line beside it.
    wine.start()
    try:
        wine.reg_import(
            f"[{acad_key}]\n\"Release\"=\"R24.0\"\n\"ProductName\"=\"AutoCAD 2021\"\n"
            "\"AcadLocation\"=\"C:\\\\Program Files\\\\Autodesk\\\\AutoCAD 2021\"\n\n"
            f"[{creo_key}]\n\"InstallDir\"=\"C:\\\\Program Files\\\\PTC\\\\Creo 3.0\\\\Parametric\"\n"
            "\"CommonFilesLocation\"=\"C:\\\\Program Files\\\\PTC\\\\Creo 3.0\\\\Common Files\"\n\n"
            f"[{sql_key}]\n\"InstalledInstances\"=hex(7):"
            + ",".join(f"{b:02x}" for b in instances.encode("utf-16-le")) + "\n\n"
            f"[{product_key}]\n\"Location\"=\"{ARCHIVE.replace(chr(92), chr(92) * 2)}\"\n")
        wizard = wine.unix_path(ARCHIVE + "Vornacle.exe")
        os.makedirs(os.path.dirname(wizard), exist_ok=True)
        shutil.copy(test_binary("wizard_stand_in.exe"), wizard)
        package = sample_package()
        run = wine.msiexec(package, props={"MAIL_PASSWORD": "sample-mail-password",
                                           "ADMIN_PASSWORD": "sample-admin-password",
                                           "SQL_PASSWORD": "sample-sql-password"})
        actions = ("UpgradeReg", "CreateWebAdminGroup", "Heliomark", "Orvasket", "Orvasket64", "EnumerateInstances",
                   "FindInstalls",
                   "GetUpgradeRegValues", "Quillomend", "UpgradePassword", "SetPassword", "UpgradePasswordCommit",
                   "RepairTessaband", "UninstallTessaband", "UpdateGlimmeronInstallDir", "UninstallProtkDat",
                   "UpdateProtkDat", "SetupArchiveServer", "SetupArchiveServerSilent")
        for line in run.log_lines:
            if line.startswith(actions + ("gbSetProperty", "gbFindTessaband", "gvRunInstallation")) and ": (" in line:
                print("  " + line)
        for action in actions:
            # Wine logs a deferred action when it is scheduled and again when it runs.
            if action == "SetPassword":
                print(f"  {action}: ran (its status is ignored here: Wine's LSA store always fails)")
                continue
            print(f"  {action}: " + ("succeeded" if run.action_results(action)[-1:] == [1] else "failed"))
        with open(wizard + ".cmdline", "rb") as f:
            # The passwords stand on the wizard's command line: not shown here.
            started = f.read().decode("utf-16-le")
        for secret in ("sample-admin-password", "sample-sql-password"):
            started = started.replace(secret, "***")
        print("  the silent wizard was started with: " + started)
        print(f"msiexec exit code (low 8 bits): {run.exit_low8}")
        wine.reg_delete(r"HKLM\Software\Autodesk")
        wine.reg_delete(r"HKLM\Software\PTC")
        wine.reg_delete(r"HKLM\Software\Microsoft\Microsoft SQL Server")
        wine.reg_delete(r"HKLM\Software\Marrowdale\Applications\Fennicor Veltrane\MailService")
        wine.reg_delete(r"HKLM\Software\Marrowdale\Applications\Fennicor Veltrane\ArchiveServer")
        wine.reg_import(f"[{product_key}]\n\"Location\"=-\n\"SharedLocation\"=-\n\"DefaultLanguage\"=-\n")
        shutil.rmtree(os.path.dirname(wizard), ignore_errors=True)
        return 0 if run.exit_low8 == 0 else 1
    finally:
        wine.stop()


if __name__ == "__main__":
    sys.exit(main())
