"""CAD installation detection inside a real installation under Wine (a 64-bit
process: one registry view, the plain property names)."""

import os
import shutil
import unittest

from context import deliverable, package_path, wine
from winemsi import Package, reg_string

PTC_KEY = r"HKEY_LOCAL_MACHINE\Software\PTC"
PRODUCT_KEY = r"HKEY_LOCAL_MACHINE\Software\Marrowdale\Applications\Fennicor Veltrane"
VAULT = r"C:\Program Files\Marrowdale\Vault"
PROE_BIN = r"C:\e2e-proe\bin"

CAD_PROPERTIES = ("INSTALLED_WF3", "INSTALLED_WF4", "INSTALLED_WF5", "HIGHEST_PROEDIR", "INSTALLED_CREO1",
                  "INSTALLED_CREO2", "INSTALLED_CREO3", "INSTALLED_CREO2_COMMON", "INSTALLED_CREO3_COMMON",
                  "HIGHEST_CREODIR", "ZUVO_INSTALL32", "ZUVO_INSTALL")


def clean():
    wine.reg_delete(r"HKLM\Software\PTC")
    wine.reg_delete(r"HKLM\Software\Marrowdale")
    shutil.rmtree(wine.unix_path(r"C:\e2e-proe"), ignore_errors=True)


def values(key, **named):
    return f"[{key}]\n" + "".join(f"\"{name}\"={reg_string(value)}\n" for name, value in named.items()) + "\n"


def creo(version, datecode, folder):
    return values(rf"{PTC_KEY}\PTC Creo Parametric\{version}\{datecode}", InstallDir=folder + "\\",
                  CommonFilesLocation=folder + r"\Common Files")


class FindInstalls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.package = (Package("CAD detection")
                       .binary("Tamberlode", deliverable("Tamberlode.dll"))
                       .action("FindInstalls", Package.DLL, "Tamberlode", "FindInstalls")
                       .build(package_path("tamberlode.msi")))

    def setUp(self):
        clean()
        wine.reg_import(values(PRODUCT_KEY, Location=VAULT + "\\"))

    def tearDown(self):
        clean()
        wine.env.pop("WINEPATH", None)

    def found(self, run):
        return {name: run.properties[name] for name in CAD_PROPERTIES if name in run.properties}

    def test_the_newest_complete_creo_release(self):
        wine.reg_import(creo("2.0", "2012110", r"C:\Program Files\PTC\Creo 2.0\Parametric")
                        + creo("3.0", "2014150", r"C:\Program Files\PTC\Creo 3.0\Parametric")
                        + values(rf"{PTC_KEY}\PTC Creo Parametric\3.1", InstallDir=r"C:\Incomplete"))
        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.action_results("FindInstalls"), [1])
        self.assertEqual(r.lines_starting("FindInstalls: ("), ["FindInstalls: (0) Finding installed software!"])
        self.assertEqual(self.found(r), {
            "INSTALLED_CREO3": r"C:\Program Files\PTC\Creo 3.0\Parametric",
            "INSTALLED_CREO3_COMMON": r"C:\Program Files\PTC\Creo 3.0\Parametric\Common Files",
            "HIGHEST_CREODIR": "C:\\Program Files\\PTC\\Creo 3.0\\Parametric\\",
            "ZUVO_INSTALL32": VAULT,
            "ZUVO_INSTALL": VAULT,
        })

    def test_creo_4_beside_wildfire_5_publishes_wildfire(self):
        wine.reg_import(creo("4.0", "2016130", r"C:\Program Files\PTC\Creo 4.0\Parametric")
                        + values(rf"{PTC_KEY}\Pro/ENGINEER\Wildfire 5.0\2011450", InstallDir=r"C:\ptc\Wildfire 5.0")
                        + values(rf"{PTC_KEY}\Pro/ENGINEER\Wildfire 4.0\2008300", InstallDir=r"C:\ptc\Wildfire 4.0"))
        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.lines_starting("FindInstalls: ("), ["FindInstalls: (0) Finding installed software!"])
        self.assertEqual(self.found(r), {
            "INSTALLED_WF5": r"C:\ptc\Wildfire 5.0",
            "HIGHEST_PROEDIR": "C:\\ptc\\Wildfire 5.0\\",
            "ZUVO_INSTALL32": VAULT,
            "ZUVO_INSTALL": VAULT,
        })

    def test_a_start_file_on_the_path_publishes_nothing(self):
        folder = wine.unix_path(PROE_BIN)
        os.makedirs(folder)
        open(os.path.join(folder, "proe.exe"), "wb").close()
        wine.env["WINEPATH"] = PROE_BIN
        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.action_results("FindInstalls"), [1])
        self.assertEqual(r.lines_starting("FindInstalls: ("), [
            "FindInstalls: (0) Finding installed software!",
            "FindInstalls: (0) Checking for proe2001.bat in PATH",
            "FindInstalls: (0) Finished checking for proe2001.bat in PATH",
            "FindInstalls: (0) No Pro/ENGINEER installation found!",
        ])
        self.assertEqual(self.found(r), {})


if __name__ == "__main__":
    unittest.main()
