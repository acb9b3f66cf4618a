"""UpgradeReg inside a real installation under Wine: the older generation's
registry trees and per-user folders carried over to the current names."""

import os
import shutil
import stat
import unittest

from context import deliverable, package_path, test_binary, wine
from winemsi import Package

# The x86_64 library runs as a 64-bit process: HKLM\Software is the 64-bit view.
OLD_PRODUCT = r"Software\TULVAR\Vantrel"
OLD_POLICIES = r"Software\Policies\TULVAR\Vantrel"
PRODUCT = r"Software\Marrowdale\Applications\Fennicor Veltrane"
POLICIES = r"Software\Policies\MARROWDALE\MARROWDALE VYX"
HKLM, HKCU = "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"
OLD_FOLDER = ("TULVAR", "Vantrel")
FOLDER = ("MARROWDALE", "MARROWDALE VYX")

LINES = [
    "UpgradeReg: (0) Upgrading HKLM entries...",
    "UpgradeReg: (0) Upgrading HKCU entries...",
    "UpgradeReg: (0) Successfully upgraded registry!",
    "UpgradeReg: (0) Successfully upgraded local appdata folder!",
    "UpgradeReg: (0) Successfully upgraded appdata folder!",
]


def utf16(*strings):
    return b"".join(s.encode("utf-16-le") + b"\0\0" for s in strings)


def reg_hex(kind, data):
    """Binary data as a .reg file writes it (and as reg_tree gives it back)."""
    return f"{kind}:" + ",".join(f"{b:02x}" for b in data)


EXPAND = reg_hex("hex(2)", utf16(r"%ProgramData%\Vantrel"))
MULTI = reg_hex("hex(7)", utf16("vault1", "vault2") + b"\0\0")
BLOB = reg_hex("hex", b"\x01\x02\xff")

OLDER_GENERATION = f"""
[{HKLM}\\{OLD_PRODUCT}]
@="Vantrel"
"InstallDir"="C:\\\\Vantrel"
"Level"=dword:00000005
"DataPath"={EXPAND}
"Servers"={MULTI}

[{HKLM}\\{OLD_PRODUCT}\\Connection]
"Host"="old-host"
"Port"=dword:00001f90

[{HKLM}\\Software\\TULVAR\\Other]
"Keep"="yes"

[{HKLM}\\{OLD_POLICIES}]
"DisableUpdates"=dword:00000001

[{HKLM}\\{OLD_POLICIES}\\Audit]
"Level"="full"

[{HKLM}\\{PRODUCT}]
"InstallDir"="C:\\\\Program Files\\\\Marrowdale"
"Level"="high"
"Edition"="server"

[{HKLM}\\{PRODUCT}\\Connection]
"Host"="vault.example"

[{HKCU}\\{OLD_PRODUCT}]
"Language"="de"
"Window"={BLOB}

[{HKCU}\\{OLD_PRODUCT}\\Recent]
"File1"="C:\\\\Data\\\\a.vault"

[{HKCU}\\{PRODUCT}]
"Language"="en"
"""

# Below the local and the roaming application-data folder: {path: content}.
OLD_FILES = {
    "local": {"TULVAR/Vantrel/settings.ini": b"older settings",
              "TULVAR/Vantrel/cache/index.dat": b"index"},
    "roaming": {"TULVAR/Vantrel/profile.xml": b"<profile/>",
                "TULVAR/Vantrel/sub/deep/notes.txt": b"notes",
                "TULVAR/Shared/keep.txt": b"another product's"},
}
CURRENT_FILES = {
    "local": {"MARROWDALE/MARROWDALE VYX/settings.ini": b"current settings"},
    "roaming": {},
}
READ_ONLY = {"local": ["TULVAR/Vantrel/settings.ini"], "roaming": ["TULVAR/Vantrel/profile.xml"]}


def write_exact(root, key, values):
    """{name: (type, bytes)} written byte for byte (reg.exe rewrites string data)."""
    args = [a for name, (kind, data) in values.items() for a in (name, str(kind), data.hex())]
    wine.run("wine64", test_binary("reg_bytes.exe"), "set", root, key, *args)


def read_exact(root, key):
    """{name: (type, bytes)} of the values of one key, byte for byte."""
    out = wine.run("wine64", test_binary("reg_bytes.exe"), "get", root, key).stdout.decode()
    values = {}
    for line in out.splitlines():
        name, _, rest = line.rpartition("=")
        kind, _, data = rest.partition(":")
        values[name] = (int(kind), bytes.fromhex(data))
    return values


def app_data(which):
    return wine.unix_path(wine.user_folder(which))


def files_below(folder):
    """{path relative to folder: content} of every file, None without the folder."""
    if not os.path.isdir(folder):
        return None
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return found


def write_files(folder, files, read_only=()):
    for relative, content in files.items():
        path = os.path.join(folder, *relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        if relative in read_only:
            os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)


class UpgradeReg(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.package = (Package("Registry and folder migration")
                       .binary("Heliomark", deliverable("Heliomark.dll"))
                       .action("UpgradeReg", Package.DLL, "Heliomark", "UpgradeReg")
                       .build(package_path("upgrade_reg.msi")))
        # Keys that the test's own keys create on the way stay only when the
        # prefix had them before.
        cls.parents = [k for k in (rf"{HKLM}\Software\Policies", rf"{HKCU}\Software\Policies")
                       if not wine.reg_key_exists(k)]

    def clean(self):
        keys = [rf"{root}\{k}" for root in (HKLM, HKCU)
                for k in (r"Software\TULVAR", r"Software\Policies\TULVAR", r"Software\Policies\MARROWDALE",
                          r"Software\Marrowdale")]
        wine.reg_import("".join(f"[-{k}]\n\n" for k in keys + self.parents))
        for which in ("local", "roaming"):
            for top in (OLD_FOLDER[0], FOLDER[0]):
                shutil.rmtree(os.path.join(app_data(which), top), ignore_errors=True)

    def setUp(self):
        self.clean()

    def tearDown(self):
        self.clean()

    def test_older_generation_merged_into_current_names(self):
        wine.reg_import(OLDER_GENERATION)
        for which in ("local", "roaming"):
            write_files(app_data(which), OLD_FILES[which], READ_ONLY[which])
            write_files(app_data(which), CURRENT_FILES[which])

        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.action_results("UpgradeReg"), [1])
        self.assertEqual(r.lines_starting("UpgradeReg: ("), LINES)

        # Values the current keys had stay as they were (data and type);
        # everything else arrives byte for byte, subkeys merged.
        self.assertEqual(wine.reg_tree(rf"{HKLM}\{PRODUCT}"), {
            "": {"": "Vantrel", "InstallDir": r"C:\Program Files\Marrowdale", "Level": "high",
                 "Edition": "server", "DataPath": EXPAND, "Servers": MULTI},
            "Connection": {"Host": "vault.example", "Port": 8080},
        })
        self.assertEqual(wine.reg_tree(rf"{HKLM}\Software\Policies\MARROWDALE"), {
            "": {},
            "MARROWDALE VYX": {"DisableUpdates": 1},
            r"MARROWDALE VYX\Audit": {"Level": "full"},
        })
        # The older parent keeps its other subkey; the emptied one goes.
        self.assertEqual(wine.reg_tree(rf"{HKLM}\Software\TULVAR"), {"": {}, "Other": {"Keep": "yes"}})
        self.assertIsNone(wine.reg_tree(rf"{HKLM}\Software\Policies\TULVAR"))

        self.assertEqual(wine.reg_tree(rf"{HKCU}\{PRODUCT}"), {
            "": {"Language": "en", "Window": BLOB},
            "Recent": {"File1": r"C:\Data\a.vault"},
        })
        self.assertIsNone(wine.reg_tree(rf"{HKCU}\Software\TULVAR"))
        # No older policies under this root: no current policies key either.
        self.assertIsNone(wine.reg_tree(rf"{HKCU}\Software\Policies\MARROWDALE"))

        local, roaming = app_data("local"), app_data("roaming")
        self.assertEqual(files_below(os.path.join(local, *FOLDER)), {
            "settings.ini": b"current settings",
            "cache/index.dat": b"index",
        })
        self.assertFalse(os.path.exists(os.path.join(local, OLD_FOLDER[0])))
        self.assertEqual(files_below(os.path.join(roaming, *FOLDER)), {
            "profile.xml": b"<profile/>",
            "sub/deep/notes.txt": b"notes",
        })
        self.assertEqual(files_below(os.path.join(roaming, OLD_FOLDER[0])), {"Shared/keep.txt": b"another product's"})
        self.assertEqual(os.listdir(os.path.join(roaming, OLD_FOLDER[0])), ["Shared"])

    def test_string_values_without_terminator_are_copied_byte_for_byte(self):
        # String data of 1 to 8 characters without a terminator, and odd byte
        # counts: the copy must neither add a terminator nor read past the data.
        values = {}
        for kind, name in ((1, "sz"), (2, "expand"), (7, "multi")):
            for n in range(1, 9):
                values[f"{name}{n}"] = (kind, "abcdefgh"[:n].encode("utf-16-le"))
            values[f"{name}-odd"] = (kind, b"a\0b")
            values[f"{name}-odd-zero"] = (kind, b"a\0\0")
        values["binary"] = (3, b"x\0")
        write_exact("HKCU", OLD_PRODUCT, values)

        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.lines_starting("UpgradeReg: ("), LINES)
        self.assertEqual(read_exact("HKCU", PRODUCT), values)

    def test_folder_that_cannot_merge_fails_the_installation(self):
        # The current folder holds a file where the older one has a folder.
        old = {"TULVAR/Vantrel/data/x.txt": b"x", "TULVAR/Vantrel/a.txt": b"a"}
        current = {"MARROWDALE/MARROWDALE VYX/data": b"a file"}
        local, roaming = app_data("local"), app_data("roaming")
        write_files(local, {**old, **current})
        write_files(roaming, old)

        r = wine.msiexec(self.package)
        self.assertEqual(r.exit_low8, 1603 & 0xFF, r.stderr)
        self.assertEqual(r.lines_starting("UpgradeReg: ("), LINES[:3] + [
            "UpgradeReg: (183) Failed to rename local appdata subfolder!"])
        # Nothing moved before the clash was found; the roaming folder was not reached.
        self.assertEqual(files_below(os.path.join(local, OLD_FOLDER[0])), {"Vantrel/data/x.txt": b"x",
                                                                           "Vantrel/a.txt": b"a"})
        self.assertEqual(files_below(os.path.join(local, FOLDER[0])), {"MARROWDALE VYX/data": b"a file"})
        self.assertEqual(files_below(os.path.join(roaming, OLD_FOLDER[0])), {"Vantrel/data/x.txt": b"x",
                                                                             "Vantrel/a.txt": b"a"})
        self.assertIsNone(files_below(os.path.join(roaming, FOLDER[0])))


if __name__ == "__main__":
    unittest.main()
