"""AutoCAD detection inside a real installation under Wine."""

import unittest

from context import deliverable, package_path, wine
from winemsi import Package, reg_string

PRODUCT_KEY = r"HKEY_LOCAL_MACHINE\Software\Marrowdale\Applications\Fennicor Veltrane"
ACAD_KEY = r"HKEY_LOCAL_MACHINE\Software\Autodesk\AutoCAD"


def clean():
    wine.reg_delete(r"HKLM\Software\Autodesk")
    wine.reg_delete(r"HKLM\Software\Marrowdale")


def acad_product(release_key, entry, release, name, location):
    key = rf"{ACAD_KEY}\{release_key}\{entry}"
    return (f"[{key}]\n\"Release\"={reg_string(release)}\n\"ProductName\"={reg_string(name)}\n"
            f"\"AcadLocation\"={reg_string(location)}\n\n")


class AutocadDetection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        dll = deliverable("Orvasket.dll")
        cls.package = (Package("AutoCAD detection")
                       .binary("Orvasket", dll)
                       .action("Orvasket", Package.DLL, "Orvasket", "Orvasket")
                       .action("Orvasket64", Package.DLL, "Orvasket", "Orvasket64")
                       .build(package_path("orvasket.msi")))

    def setUp(self):
        clean()

    def tearDown(self):
        clean()

    def test_greatest_release_then_the_same_release_for_the_64_bit_variant(self):
        wine.reg_import(
            acad_product("R9.0", "ACAD-9001:409", "R9.0", "AutoCAD 9", r"C:\Acad9")
            + acad_product("R24.0", "ACAD-4101:409", "R24.0", "AutoCAD 2021", r"C:\Program Files\Autodesk\AutoCAD 2021")
            + f"[{ACAD_KEY}\\R24.0\\ACAD-0000:409]\n\"Release\"=\"R24.0\"\n\n")
        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.action_results("Orvasket"), [1])
        self.assertEqual(r.action_results("Orvasket64"), [1])
        self.assertEqual(r.lines_starting("Orvasket: (", "Orvasket64: (", "gbSetProperty: ("), [
            "Orvasket: (0) Enumerating installed AutoCAD versions...",
            r"Orvasket: (0) Product: AutoCAD 9, Version: R9.0, Release: R9.0, Location: C:\Acad9",
            "Orvasket: (0) Enabling installation of AutoCAD add-in...",
            "gbSetProperty: (0) ACADVERSION",
            "gbSetProperty: (0) ACADLOCATION",
            "gbSetProperty: (0) ACADREGKEY",
            "gbSetProperty: (0) ACADINSTALLED",
            r"Orvasket64: (0) Product: AutoCAD 9, Version: R9.0, Release: R9.0, Location: C:\Acad9",
            "Orvasket64: (0) Enabling installation of AutoCAD add-in...",
            "gbSetProperty: (0) ACADVERSION64",
            "gbSetProperty: (0) ACADLOCATION64",
            "gbSetProperty: (0) ACADREGKEY64",
            "gbSetProperty: (0) ACADINSTALLED64",
        ])
        p = r.properties
        self.assertEqual(p.get("ACADVERSION"), "R9.0")
        self.assertEqual(p.get("ACADLOCATION"), r"C:\Acad9")
        self.assertEqual(p.get("ACADREGKEY"), r"SOFTWARE\Autodesk\AutoCAD\R9.0\ACAD-9001:409")
        self.assertEqual(p.get("ACADINSTALLED"), "1")
        self.assertEqual(p.get("ACADVERSION64"), "R9.0")
        self.assertEqual(p.get("ACADREGKEY64"), r"SOFTWARE\Autodesk\AutoCAD\R9.0\ACAD-9001:409")
        self.assertEqual(p.get("ACADINSTALLED64"), "1")

    def test_cached_add_in_record(self):
        wine.reg_import(
            f"[{PRODUCT_KEY}\\Add-Ins\\AutoCAD]\n\"ACADVERSION\"=\"R17.0\"\n"
            "\"ACADLOCATION\"=\"C:\\\\AutoCAD 2007\"\n\"ACADREGKEY\"=\"SOFTWARE\\\\Autodesk\\\\AutoCAD\\\\R17.0\\\\X\"\n\n"
            + acad_product("R24.0", "ACAD-4101:409", "R24.0", "AutoCAD 2021", r"C:\Acad2021"))
        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        cached = "An add-in is already installed for AutoCAD R17.0. Using cached information."
        self.assertEqual(r.lines_starting("Orvasket: (", "Orvasket64: ("),
                         [f"Orvasket: (0) {cached}", f"Orvasket64: (0) {cached}"])
        self.assertEqual(r.properties.get("ACADLOCATION"), r"C:\AutoCAD 2007")
        self.assertEqual(r.properties.get("ACADREGKEY64"), r"SOFTWARE\Autodesk\AutoCAD\R17.0\X")

    def test_log_lines_show_registry_text_as_it_is(self):
        # Product data holding what the installer would otherwise read as
        # references: a property, a record field, groups and a bracketed secret.
        name = "AutoCAD [ProductName] [1] {x} {{y}}"
        location = r"C:\X\[VAULTSECRET]\[%PATH]\[\[]"
        wine.reg_import(acad_product("R24.0", "ACAD-4101:409", "R24.0", name, location))
        r = wine.msiexec(self.package, props={"VAULTSECRET": "hunter2"})
        self.assertEqual(r.exit_low8, 0, r.stderr)
        product = f"Product: {name}, Version: R24.0, Release: R24.0, Location: {location}"
        self.assertEqual(r.lines_starting("Orvasket: (", "Orvasket64: ("), [
            "Orvasket: (0) Enumerating installed AutoCAD versions...",
            f"Orvasket: (0) {product}",
            "Orvasket: (0) Enabling installation of AutoCAD add-in...",
            f"Orvasket64: (0) {product}",
            "Orvasket64: (0) Enabling installation of AutoCAD add-in...",
        ])
        # (Wine's closing property list formats the values it prints, so
        # ACADLOCATION cannot be read back from the log here.)

    def test_nothing_found(self):
        r = wine.msiexec(self.package, props={"ACADVERSION": "R30.0"})
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.lines_starting("Orvasket: (", "Orvasket64: (", "gbSetProperty: ("), [
            "Orvasket: (0) No supported version of AutoCAD found.",
            "gbSetProperty: (0) ACADINSTALLED",
            "Orvasket64: (0) No supported version of AutoCAD found.",
            "gbSetProperty: (0) ACADINSTALLED64",
        ])
        self.assertEqual(r.properties.get("ACADVERSION"), "R30.0")
        self.assertNotIn("ACADINSTALLED", r.properties)
        self.assertNotIn("ACADINSTALLED64", r.properties)
        self.assertNotIn("ACADLOCATION64", r.properties)


if __name__ == "__main__":
    unittest.main()
