"""Heliomark inside a real installation under Wine: local vault views get a
numeric server port and a view identifier in their folder's desktop.ini."""

import os
import re
import shutil
import unittest

from context import deliverable, package_path, wine
from winemsi import Package, reg_string

# The x86_64 library runs as a 64-bit process: HKLM\Software is the 64-bit view.
PRODUCT = r"Software\Marrowdale\Applications\Fennicor Veltrane"
MACHINE_VAULTS = rf"HKEY_LOCAL_MACHINE\{PRODUCT}\Databases"
USER_VAULTS = rf"HKEY_CURRENT_USER\{PRODUCT}\Vaults"
VIEWS = r"C:\VaultViews"

VIEW_ID = "{6B29FC40-CA47-1067-B31D-00DD010662DA}"
VAULT_ID = "{00112233-4455-6677-8899-AABBCCDDEEFF}"
BOTH = f"[Vantrel]\r\nViewID={VIEW_ID}\r\nVaultID={VAULT_ID}\r\n"


def folder(name):
    return wine.unix_path(VIEWS + "\\" + name)


def write_ini(name, content, encoding="cp1252"):
    os.makedirs(folder(name), exist_ok=True)
    path = os.path.join(folder(name), "desktop.ini")
    with open(path, "wb") as f:
        f.write((b"\xff\xfe" + content.encode("utf-16-le")) if encoding == "utf-16" else content.encode(encoding))
    return path


def clean():
    wine.reg_delete(r"HKLM\Software\Marrowdale")
    wine.reg_delete(r"HKCU\Software\Marrowdale")
    views = wine.unix_path(VIEWS)
    shutil.rmtree(views, ignore_errors=True)


def vault(location, name, shell_root, port=None):
    text = f"[{location}\\{name}]\n\"ShellRoot\"={reg_string(shell_root)}\n"
    if isinstance(port, str):
        text += f"\"ServerPort\"={reg_string(port)}\n"
    elif port is not None:
        text += f"\"ServerPort\"=dword:{port:08x}\n"
    return text + "\n"


class VaultViewUpgrade(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.package = (Package("Vault view upgrade")
                       .binary("Heliomark", deliverable("Heliomark.dll"))
                       .action("Heliomark", Package.DLL, "Heliomark", "Heliomark")
                       .build(package_path("heliomark.msi")))

    def setUp(self):
        clean()
        # Old: an earlier installation's view, its port as text and its folder
        # without a view identifier; listed through the user's folder of it.
        # Done: already upgraded. UserOnly: known only to the user.
        wine.reg_import(vault(MACHINE_VAULTS, "Old", VIEWS + r"\Old", " 8080x")
                        + vault(USER_VAULTS, "Old", VIEWS + r"\OldUser")
                        + vault(MACHINE_VAULTS, "Done", VIEWS + r"\Done", 9000)
                        + vault(USER_VAULTS, "UserOnly", VIEWS + r"\UserOnly"))
        self.old_ini = write_ini("Old", f"[.ShellClassInfo]\r\nIconIndex=3\r\n[Vantrel]\r\nVaultID={VAULT_ID}\r\n",
                                 "utf-16")
        write_ini("OldUser", BOTH)
        self.done_ini = write_ini("Done", BOTH)
        write_ini("UserOnly", BOTH)

    def tearDown(self):
        clean()

    def lines(self, run):
        return run.lines_starting("Heliomark: (")

    def test_views_are_upgraded_once(self):
        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.action_results("Heliomark"), [1])
        self.assertEqual(self.lines(r), [
            "Heliomark: (0) Checking file vault view 'Done'...",
            "Heliomark: (0) Checking file vault view 'Old'...",
            "Heliomark: (0) Converting ServerPort value to DWORD...",
            "Heliomark: (0) Creating new View ID value...",
            "Heliomark: (0) Checking file vault view 'Old'...",
            "Heliomark: (0) Checking file vault view 'UserOnly'...",
            "Heliomark: (0) All done.",
        ])
        self.assertEqual(wine.reg_values(MACHINE_VAULTS + r"\Old")["ServerPort"], 8080)
        self.assertEqual(wine.reg_values(MACHINE_VAULTS + r"\Done")["ServerPort"], 9000)

        with open(self.old_ini, "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(b"\xff\xfe"), "a UTF-16 desktop.ini stays UTF-16")
        text = data[2:].decode("utf-16-le")
        ids = re.findall(r"^ViewID=(.*)$", text, re.M)
        self.assertEqual(len(ids), 1, text)
        self.assertRegex(ids[0].rstrip("\r"), r"^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$")
        self.assertIn(f"VaultID={VAULT_ID}", text)
        self.assertIn("IconIndex=3", text)
        with open(self.done_ini, "rb") as f:
            self.assertEqual(f.read(), BOTH.encode())

        # A second run finds nothing to change.
        again = wine.msiexec(self.package)
        self.assertEqual(again.exit_low8, 0, again.stderr)
        self.assertNotIn("Heliomark: (0) Creating new View ID value...", self.lines(again))
        with open(self.old_ini, "rb") as f:
            self.assertEqual(f.read(), data)

    def test_a_view_folder_that_cannot_be_written_does_not_stop_a_silent_installation(self):
        # A folder where desktop.ini should be: it cannot be read or written.
        os.unlink(self.old_ini)
        os.mkdir(self.old_ini)
        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        lines = self.lines(r)
        failure = f"Heliomark: (5) Could not write new ViewID value to '{VIEWS}\\Old\\desktop.ini'."
        self.assertIn(failure, lines)
        self.assertEqual(lines[lines.index(failure) + 1], "Heliomark: (0) Checking file vault view 'Old'...",
                         "without a user interface the question is answered 0: the installation goes on")
        self.assertEqual(lines[-1], "Heliomark: (0) All done.")

    def test_a_port_text_that_is_no_port_stays_and_a_vault_key_without_folder_gets_its_port(self):
        # Wayward: a port text without a port number. Vacant: a machine vault
        # key whose "ShellRoot" is empty, listed through the user's folder of it.
        wine.reg_import(vault(MACHINE_VAULTS, "Wayward", VIEWS + r"\Wayward", "none")
                        + vault(MACHINE_VAULTS, "Vacant", "", "7070")
                        + vault(USER_VAULTS, "Vacant", VIEWS + r"\VacantUser"))
        wayward_ini = write_ini("Wayward", BOTH)
        write_ini("VacantUser", BOTH)
        drive_ini = wine.unix_path("C:\\desktop.ini")
        drive_ini_before = os.path.exists(drive_ini)

        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(self.lines(r), [
            "Heliomark: (0) Checking file vault view 'Done'...",
            "Heliomark: (0) Checking file vault view 'Old'...",
            "Heliomark: (0) Converting ServerPort value to DWORD...",
            "Heliomark: (0) Creating new View ID value...",
            "Heliomark: (0) Checking file vault view 'Vacant'...",
            "Heliomark: (0) Converting ServerPort value to DWORD...",
            "Heliomark: (0) Checking file vault view 'Wayward'...",
            "Heliomark: (0) Converting ServerPort value to DWORD...",
            "Heliomark: (0) The ServerPort value of file vault view 'Wayward' holds no port number; "
            "it is left as it is.",
            "Heliomark: (0) Checking file vault view 'Old'...",
            "Heliomark: (0) Checking file vault view 'UserOnly'...",
            "Heliomark: (0) Checking file vault view 'Vacant'...",
            "Heliomark: (0) All done.",
        ])
        self.assertEqual(wine.reg_values(MACHINE_VAULTS + r"\Wayward")["ServerPort"], "none")
        self.assertEqual(wine.reg_values(MACHINE_VAULTS + r"\Vacant")["ServerPort"], 7070)
        with open(wayward_ini, "rb") as f:
            self.assertEqual(f.read(), BOTH.encode())
        self.assertEqual(os.path.exists(drive_ini), drive_ini_before, "nothing is written at the drive's root")


if __name__ == "__main__":
    unittest.main()
