"""The local SQL Server instances in the server combo box, inside a real installation under Wine."""

import unittest

from context import deliverable, package_path, test_binary, wine
from winemsi import Package

SQL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Microsoft SQL Server"

COMBO_BOX = ("CREATE TABLE `ComboBox` (`Property` CHAR(72) NOT NULL, `Order` SHORT NOT NULL, "
             "`Value` CHAR(64) NOT NULL, `Text` CHAR(64) LOCALIZABLE PRIMARY KEY `Property`, `Order`)")
# Old rows of the property only: once a row of a filtered view is deleted, Wine's
# installer hands out the table's other rows too, so rows of other properties
# would be deleted under Wine (the unit tests show that they stay).
OLD_ROWS = [("DBS_SERVER", 1, "OLDPC\\A", "A"), ("DBS_SERVER", 2, "OLDPC\\B", "B"),
            ("DBS_SERVER", 3, "OLDPC\\C", "C"), ("DBS_SERVER", 4, "OLDPC\\D", "D")]


def insert(row):
    prop, order, value, text = row
    return ("INSERT INTO `ComboBox` (`Property`, `Order`, `Value`, `Text`) "
            f"VALUES ('{prop}', {order}, '{value}', '{text}')")


def multi_sz(names):
    """A REG_MULTI_SZ value as a .reg file writes it."""
    data = "".join(n + "\0" for n in names) + "\0"
    return "hex(7):" + ",".join(f"{b:02x}" for b in data.encode("utf-16-le"))


def clean():
    wine.reg_delete(SQL_KEY)


class EnumerateInstances(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.package = (Package("SQL Server instances")
                       .binary("Sorrelane", deliverable("Sorrelane.dll"))
                       .binary("E2eActions", test_binary("E2eActions.dll"))
                       .action("EnumerateInstances", Package.DLL, "Sorrelane", "EnumerateInstances")
                       .action("LogComboBoxRows", Package.DLL, "E2eActions", "LogComboBoxRows")
                       .table(COMBO_BOX, [insert(r) for r in OLD_ROWS])
                       .build(package_path("sorrelane.msi")))

    def setUp(self):
        clean()

    def tearDown(self):
        clean()

    def test_instances_replace_the_old_rows(self):
        wine.reg_import(f"[{SQL_KEY}]\n\"InstalledInstances\"={multi_sz(['SQLEXPRESS', 'mssqlserver', 'DEV2019'])}\n")
        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.action_results("EnumerateInstances"), [1])
        pc = r.properties["ComputerName"]
        self.assertTrue(pc)
        self.assertEqual(r.lines_starting("EnumerateInstances: (", "gbSetProperty: (", "LogComboBoxRows: ("), [
            "gbSetProperty: (0) LOCALSQLSERVER",
            "EnumerateInstances: (0) Enumerating local SQL Server instances...",
            "EnumerateInstances: (0) DEV2019",
            "EnumerateInstances: (0) mssqlserver",
            "EnumerateInstances: (0) SQLEXPRESS",
            # The rows the installation then holds, by their Order column.
            f"LogComboBoxRows: (0) DBS_SERVER|1|{pc}\\SQLEXPRESS|SQLEXPRESS",
            "LogComboBoxRows: (0) DBS_SERVER|2|MSSQLSERVER|(default)",
            f"LogComboBoxRows: (0) DBS_SERVER|3|{pc}\\DEV2019|DEV2019",
            "LogComboBoxRows: (0) rows: 3",
        ])
        self.assertEqual(r.properties.get("LOCALSQLSERVER"), "1")

    def test_no_sql_server_leaves_the_rows(self):
        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.lines_starting("EnumerateInstances: (", "gbSetProperty: (", "LogComboBoxRows: ("), [
            "EnumerateInstances: (0) No supported local SQL Server instances found.",
            "LogComboBoxRows: (0) DBS_SERVER|1|OLDPC\\A|A",
            "LogComboBoxRows: (0) DBS_SERVER|2|OLDPC\\B|B",
            "LogComboBoxRows: (0) DBS_SERVER|3|OLDPC\\C|C",
            "LogComboBoxRows: (0) DBS_SERVER|4|OLDPC\\D|D",
            "LogComboBoxRows: (0) rows: 4",
        ])
        self.assertNotIn("LOCALSQLSERVER", r.properties)


if __name__ == "__main__":
    unittest.main()
