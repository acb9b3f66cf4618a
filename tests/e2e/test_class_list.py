"""The class registration list inside a real installation under Wine:
GetUpgradeRegValues builds it from the package's Class and File tables, then
the package starts Quillomend.exe with "[UpgradeRegVals]" as its command line,
and the program writes each item into HKEY_CLASSES_ROOT."""

import os
import subprocess
import unittest

from context import deliverable, package_path, wine
from winemsi import Package, reg_string

CLASS_1 = "{6F1D2A10-0001-4C1B-9E10-0000000000A1}"
CLASS_2 = "{6F1D2A10-0002-4C1B-9E10-0000000000A2}"
CLASS_3 = "{6F1D2A10-0003-4C1B-9E10-0000000000A3}"
NOT_REGISTERED = "{6F1D2A10-0004-4C1B-9E10-0000000000A4}"
CLASS_LATER = "{6F1D2A10-0005-4C1B-9E10-0000000000A5}"
ALL = (CLASS_1, CLASS_2, CLASS_3, NOT_REGISTERED, CLASS_LATER)

# The files' folder: a long name, so that the short path differs from it.
FOLDER = "C:\\VaultE2E\\Class Servers"
FILES = {"fileShared": "shared.dll", "fileServer": "server.exe", "fileOrphan": "orphan.dll"}


def create_tables():
    """Directory, Feature, Component, FeatureComponents, File and Class rows:
    two classes served by one file, one class with two contexts, one class
    whose key does not exist, one file that serves no class, and a local
    server whose file is not on disk yet."""
    tables = [
        ("CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), "
         "`DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)",
         ["INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('TARGETDIR', 'SourceDir')",
          "INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES "
          "('E2EDIR', 'TARGETDIR', 'VaultE2E')",
          "INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES "
          "('SERVERDIR', 'E2EDIR', 'CLASSS~1|Class Servers')"]),
        ("CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64), "
         "`Description` CHAR(255), `Display` SHORT, `Level` SHORT NOT NULL, `Directory_` CHAR(72), "
         "`Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)",
         ["INSERT INTO `Feature` (`Feature`, `Level`, `Attributes`) VALUES ('Servers', 1, 0)"]),
        ("CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), "
         "`Directory_` CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), `KeyPath` CHAR(72) "
         "PRIMARY KEY `Component`)",
         [f"INSERT INTO `Component` (`Component`, `ComponentId`, `Directory_`, `Attributes`) VALUES "
          f"('{c}', '{g}', 'SERVERDIR', 0)"
          for c, g in (("CompShared", "{6F1D2A10-1001-4C1B-9E10-000000000001}"),
                       ("CompServer", "{6F1D2A10-1002-4C1B-9E10-000000000002}"),
                       ("CompOrphan", "{6F1D2A10-1003-4C1B-9E10-000000000003}"),
                       ("CompMissing", "{6F1D2A10-1004-4C1B-9E10-000000000004}"),
                       ("CompLater", "{6F1D2A10-1005-4C1B-9E10-000000000005}"))]),
        ("CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT NULL "
         "PRIMARY KEY `Feature_`, `Component_`)",
         [f"INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) VALUES ('Servers', '{c}')"
          for c in ("CompShared", "CompServer", "CompOrphan", "CompMissing", "CompLater")]),
        ("CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, "
         "`FileName` CHAR(255) NOT NULL LOCALIZABLE, `FileSize` LONG NOT NULL, `Version` CHAR(72), "
         "`Language` CHAR(20), `Attributes` SHORT, `Sequence` SHORT NOT NULL PRIMARY KEY `File`)",
         [f"INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Sequence`) VALUES "
          f"('{key}', '{component}', '{name}', 100, {i + 1})"
          for i, (key, component, name) in enumerate((("fileShared", "CompShared", "shared.dll"),
                                                       ("fileServer", "CompServer", "server.exe"),
                                                       ("fileOrphan", "CompOrphan", "orphan.dll"),
                                                       ("fileMissing", "CompMissing", "missing.dll"),
                                                       ("fileLater", "CompLater", "later.exe")))]),
        ("CREATE TABLE `Class` (`CLSID` CHAR(38) NOT NULL, `Context` CHAR(32) NOT NULL, "
         "`Component_` CHAR(72) NOT NULL, `Feature_` CHAR(38) NOT NULL PRIMARY KEY `CLSID`, `Context`, "
         "`Component_`)",
         [f"INSERT INTO `Class` (`CLSID`, `Context`, `Component_`, `Feature_`) VALUES "
          f"('{clsid}', '{context}', '{component}', 'Servers')"
          for clsid, context, component in ((CLASS_1, "InprocServer32", "CompShared"),
                                            (CLASS_2, "InprocServer32", "CompShared"),
                                            (CLASS_3, "LocalServer32", "CompServer"),
                                            (CLASS_3, "InprocServer32", "CompServer"),
                                            (NOT_REGISTERED, "InprocServer32", "CompMissing"),
                                            (CLASS_LATER, "LocalServer32", "CompLater"))]),
    ]
    return tables


def short_folder():
    """FOLDER with its last name in the short form that Wine made for it."""
    parent, _, name = FOLDER.rpartition("\\")
    listing = wine.run("wine64", "cmd", "/c", "dir", "/x", parent).stdout.decode("utf-8", "replace")
    for line in listing.splitlines():
        if line.rstrip().endswith(" " + name):
            return parent + "\\" + line.split()[-1 - len(name.split())]
    raise AssertionError(f"no short name for {FOLDER} in:\n{listing}")


def clean():
    for clsid in ALL:
        wine.reg_delete(rf"HKCR\CLSID\{clsid}")


class ClassRegistrationList(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        package = (Package("Class registration list")
                   .binary("Heliomark", deliverable("Heliomark.dll"))
                   .binary("Quillomend", deliverable("Quillomend.exe"))
                   .standard_action("CostInitialize")
                   .standard_action("FileCost")
                   .standard_action("CostFinalize")
                   .action("GetUpgradeRegValues", Package.DLL, "Heliomark", "GetUpgradeRegValues")
                   .action("Quillomend", Package.EXE, "Quillomend", "[UpgradeRegVals]"))
        for create, rows in create_tables():
            package.table(create, rows)
        cls.package = package.build(package_path("class_list.msi"))
        # The installed files, so that their short paths exist.
        folder = wine.unix_path(FOLDER)
        os.makedirs(folder, exist_ok=True)
        for name in FILES.values():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"MZ")

    def setUp(self):
        clean()
        self.addCleanup(clean)

    def test_list_built_and_written_into_classes_root(self):
        registered = ""
        for clsid, context in ((CLASS_1, "InprocServer32"), (CLASS_2, "InprocServer32"),
                               (CLASS_3, "InprocServer32"), (CLASS_3, "LocalServer32"),
                               (CLASS_LATER, "LocalServer32")):
            registered += (f"[HKEY_CLASSES_ROOT\\CLSID\\{clsid}\\{context}]\n@=\"old\"\n"
                           f"\"ThreadingModel\"=\"Both\"\n\n")
        wine.reg_import(registered)

        run = wine.msiexec(self.package, props={"TARGETDIR": "C:\\"})
        self.assertEqual(run.exit_low8, 0, "\n".join(run.log_lines[-40:]))
        self.assertEqual(run.lines_starting("GetUpgradeRegValues: ("),
                         ["GetUpgradeRegValues: (0) Successfully set property UpgradeRegVals in MSI database."])
        self.assertEqual(run.action_results("Quillomend"), [1])

        folder = short_folder()
        self.assertNotIn(" ", folder)
        shared, server = folder + "\\shared.dll", folder + "\\server.exe"
        # Known Wine difference: a file that does not exist (yet) keeps its long
        # path, since Wine asks the file system for the short form. A local
        # server's value is a command line: its long path stands in quotes.
        missing = FOLDER + "\\missing.dll"
        later = '"' + FOLDER + '\\later.exe"'
        # Rows as the installer returns them: the File table walked outermost.
        expected = (f"CLSID\\{CLASS_1}\\InprocServer32|{shared}*"
                    f"CLSID\\{CLASS_2}\\InprocServer32|{shared}*"
                    f"CLSID\\{CLASS_3}\\InprocServer32|{server}*"
                    f"CLSID\\{CLASS_3}\\LocalServer32|{server}*"
                    f"CLSID\\{NOT_REGISTERED}\\InprocServer32|{missing}*"
                    f"CLSID\\{CLASS_LATER}\\LocalServer32|{later}*")
        self.assertEqual(run.properties.get("UpgradeRegVals"), expected)

        for clsid, context, path in ((CLASS_1, "InprocServer32", shared), (CLASS_2, "InprocServer32", shared),
                                     (CLASS_3, "InprocServer32", server), (CLASS_3, "LocalServer32", server),
                                     (CLASS_LATER, "LocalServer32", later)):
            self.assertEqual(wine.reg_values(rf"HKCR\CLSID\{clsid}\{context}"),
                             {"": path, "ThreadingModel": "Both"}, f"{clsid}\\{context}")
        self.assertFalse(wine.reg_key_exists(rf"HKCR\CLSID\{NOT_REGISTERED}"), "a missing key is never created")


if __name__ == "__main__":
    unittest.main()
