"""The mail service's password inside a real installation under Wine: the old
scrambled password carried into DBS_PASSWORD, the new one handed to the LSA by
a deferred action, the old values removed on commit, and no password in the log."""

import os
import re
import unittest

from context import BUILD, deliverable, package_path, wine
from winemsi import Package

MAIL_KEY = r"HKEY_LOCAL_MACHINE\Software\Marrowdale\Applications\Fennicor Veltrane\MailService"
OLD_PASSWORD = "Old-Secret{1}"
NEW_PASSWORD = "New-Secret {3};$"
# What no log line may show: Wine's log writer reads "[...]" in a line as a
# field or property reference, so a password with brackets could leak in part.
TELLTALES = ("Old-Secret", "New-Secret")
GUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
# Installer properties and deferred actions whose values Windows keeps out of the log.
HIDDEN = "MAIL_PASSWORD;DBS_PASSWORD;SetPassword;SetPasswordRollback"


def key_table():
    """The scramble table the deliverables were built with."""
    with open(os.path.join(BUILD, "win64", "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("PASSWORD_KEY_STREAM:"):
                return [int(v, 0) for v in line.split("=", 1)[1].strip().split(";")]
    raise RuntimeError("PASSWORD_KEY_STREAM is not in the build's cache")


def scrambled(plain):
    """A "Custom" value as the earlier generation stored it, as .reg data (REG_SZ in hex)."""
    table = key_table()
    units = [ord(c) ^ (table[i % 18] & 0xFFFF) for i, c in enumerate(plain)] + [0]
    data = b"".join(u.to_bytes(2, "little") for u in units)
    return "hex(1):" + ",".join(f"{b:02x}" for b in data)


def package(store_failure_ignored):
    """The password actions as a shipping package runs them. Wine's LSA store is
    a stub that always fails; with store_failure_ignored the installation goes
    on past it, so that its commit step runs."""
    set_password = Package.DLL + Package.DEFERRED + (Package.CONTINUE if store_failure_ignored else 0)
    name = "ignored" if store_failure_ignored else "shipping"
    return (Package(f"Mail password ({name})")
            .property("MsiHiddenProperties", HIDDEN)
            .binary("Sorrelane", deliverable("Sorrelane.dll"))
            .action("UpgradePassword", Package.DLL, "Sorrelane", "UpgradePassword")
            .action("SetPasswordRollbackData", Package.SET_PROPERTY, "SetPasswordRollback", "[MAIL_PASSWORD]")
            .action("SetPasswordData", Package.SET_PROPERTY, "SetPassword", "[MAIL_PASSWORD]")
            .action("SetPasswordRollback", Package.DLL + Package.DEFERRED + Package.ROLLBACK, "Sorrelane",
                    "SetPassword", deferred=True)
            .action("SetPassword", set_password, "Sorrelane", "SetPassword", deferred=True)
            .action("UpgradePasswordCommit", Package.DLL + Package.DEFERRED + Package.COMMIT, "Sorrelane",
                    "UpgradePassword", deferred=True)
            .build(package_path(f"mail-password-{name}.msi")))


def clean():
    wine.reg_delete(MAIL_KEY)
    wine.reg_delete(MAIL_KEY, view=32)


class MailPassword(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shipping = package(store_failure_ignored=False)
        cls.ignored = package(store_failure_ignored=True)

    def setUp(self):
        clean()
        wine.reg_import(f"[{MAIL_KEY}]\n\"Custom\"={scrambled('0123456789' + OLD_PASSWORD)}\n"
                        "\"Service\"=\"MailSvc\"\n\"RegPath\"=\"Software\\\\Old\"\n")

    def tearDown(self):
        clean()

    def install(self, package_path_):
        return wine.msiexec(package_path_, props={"MAIL_PASSWORD": NEW_PASSWORD})

    def assert_no_password_logged(self, run):
        for line in run.log_lines:
            # Known Wine difference: its installer ignores MsiHiddenProperties and
            # writes these lines with the values that Windows would hide.
            if wine_writes_hidden(line):
                continue
            for telltale in TELLTALES:
                self.assertNotIn(telltale, line)

    def test_store_fails_on_wine_and_the_old_values_stay(self):
        r = self.install(self.shipping)
        self.assertEqual(r.exit_low8, 1603 & 0xFF, r.stderr)
        self.assertEqual(our_lines(r), [
            "gbSetProperty: (0) DBS_PASSWORD",
            "SetPassword: (*) Generating a new password GUID...",
            # Wine difference: its LSA store fails with STATUS_OBJECT_NAME_NOT_FOUND.
            "SetPassword: (2147942402) Could not set private data in the LSA!",
        ])
        # Wine logs a deferred action once when it is scheduled and once when it runs.
        self.assertEqual(r.action_results("SetPassword")[-1], 0)
        self.assertEqual(r.action_results("SetPasswordRollback")[-1], 1,
                         "the rollback ran, did nothing (no line above) and succeeded")
        self.assertEqual(r.properties.get("DBS_PASSWORD"), OLD_PASSWORD)
        values = wine.reg_values(MAIL_KEY)
        self.assertRegex(values["Password"], GUID_TEXT)
        self.assertEqual(values["Service"], "MailSvc", "a failed installation runs no commit step")
        self.assertIn("Custom", values)
        self.assertIsNone(wine.reg_values(MAIL_KEY, view=32), "a 64-bit process works in its own view")
        self.assert_no_password_logged(r)

    def test_commit_removes_the_old_values_and_the_key_name_stays(self):
        r = self.install(self.ignored)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(our_lines(r), [
            "gbSetProperty: (0) DBS_PASSWORD",
            "SetPassword: (*) Generating a new password GUID...",
            "SetPassword: (2147942402) Could not set private data in the LSA!",
        ])
        self.assertEqual(r.properties.get("DBS_PASSWORD"), OLD_PASSWORD)
        values = wine.reg_values(MAIL_KEY)
        self.assertEqual(sorted(values), ["Password"], "the commit step removed the old values")
        key_name = values["Password"]
        self.assertRegex(key_name, GUID_TEXT)
        self.assert_no_password_logged(r)

        r = self.install(self.ignored)
        self.assertEqual(our_lines(r), [
            "UpgradePassword: (2) Could not find any old password to upgrade.",
            "SetPassword: (2147942402) Could not set private data in the LSA!",
        ], "the second run reuses the key name")
        self.assertEqual(wine.reg_values(MAIL_KEY), {"Password": key_name})


def wine_writes_hidden(line):
    """A line of the property dump at the end of the log for a property that
    MsiHiddenProperties names (Windows shows its value as asterisks), or for
    the "CustomActionData" that Wine leaves behind from a deferred action of
    that list (Windows keeps a deferred action's data out of the session)."""
    m = re.match(r"^Property\(\w\): (\S+) = ", line)
    return bool(m) and m.group(1) in HIDDEN.split(";") + ["CustomActionData"]


def our_lines(run):
    """The actions' log lines; the code of the progress line before a new GUID
    is whatever GetLastError answered then, so it is left out."""
    return [re.sub(r"^SetPassword: \(\d+\) Generating", "SetPassword: (*) Generating", line)
            for line in run.lines_starting("UpgradePassword: (", "SetPassword: (", "gbSetProperty: (")]


if __name__ == "__main__":
    unittest.main()
