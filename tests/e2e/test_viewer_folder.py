"""The viewer's folder inside a real installation under Wine: from the
machine's COM registration of the viewer (LocalServer32 below
HKEY_LOCAL_MACHINE\\Software\\Classes) and, without one, the default folder
below Program Files (the 64-bit one: the x86_64 library runs as a 64-bit
process)."""

import unittest

from context import deliverable, package_path, wine
from test_connector_product import build_setting
from winemsi import Package, reg_string


class ViewerFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = rf"HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{build_setting('GLIMMERON_CLASS_ID')}"
        cls.package = (Package("Viewer folder")
                       .binary("Tamberlode", deliverable("Tamberlode.dll"))
                       .action("UpdateGlimmeronInstallDir", Package.DLL, "Tamberlode", "UpdateGlimmeronInstallDir")
                       .build(package_path("viewer_folder.msi")))

    def setUp(self):
        wine.reg_delete(self.server)
        self.addCleanup(wine.reg_delete, self.server)

    def folder(self):
        run = wine.msiexec(self.package)
        self.assertEqual(run.exit_low8, 0)
        self.assertEqual(run.action_results("UpdateGlimmeronInstallDir"), [1])
        self.assertEqual(run.lines_starting("UpdateGlimmeronInstallDir: ("), [])
        return run.properties.get("GLIMMERON_EARLIER_INSTALL")

    def test_without_a_registration_the_default_folder(self):
        self.assertEqual(self.folder(), "C:\\Program Files\\Marrowdale Corp\\Marrowdale Glimmeron\\")

    def test_the_folder_of_the_registered_program(self):
        command_line = '"C:\\Viewer E2E\\Glimmeron.exe" /log C:\\Temp\\viewer.log'
        wine.reg_import(f"[{self.server}\\LocalServer32]\n@={reg_string(command_line)}\n")
        self.assertEqual(self.folder(), "C:\\Viewer E2E\\")


if __name__ == "__main__":
    unittest.main()
