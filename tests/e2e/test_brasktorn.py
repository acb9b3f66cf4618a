"""Archive-server setup inside a real installation under Wine: the interactive
wizard start, and the silent one with its settings and account lists written
from the deferred action's data. A stand-in plays the wizard Vornacle.exe: it
records its command line and the arguments its C runtime parsed from it, and
exits with the code written beside it."""

import os
import shutil
import unittest

from context import deliverable, package_path, test_binary, wine
from winemsi import Package, reg_string

# The x86_64 library runs as a 64-bit process: HKLM\Software is the 64-bit view.
PRODUCT = r"HKEY_LOCAL_MACHINE\Software\Marrowdale\Applications\Fennicor Veltrane"
SERVER = PRODUCT + r"\ArchiveServer"
INTERACTIVE = "C:\\VaultE2E\\Interactive\\"
SILENT = "C:\\VaultE2E\\Archive Server\\"

# The ten fields of CustomActionData, from properties of the run.
FIELDS = ["ARCHIVEDIR", "DATAARG", "ADMINPWD", "SQLLOGIN", "SQLPWD", "CANATTACHTO", "CANCREATE", "CONNECTTYPE",
          "WINUSERS", "LANGUAGE"]


def multi_string(value):
    """A REG_MULTI_SZ value as reg_values gives it ("hex(7):..."), as its list of strings."""
    assert value.startswith("hex(7):"), value
    data = bytes(int(b, 16) for b in value[len("hex(7):"):].split(","))
    return data.decode("utf-16-le").split("\0")[:-2]


class Wizard:
    """The stand-in installed as <folder>Vornacle.exe."""

    def __init__(self, folder):
        self.path = wine.unix_path(folder + "Vornacle.exe")
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        shutil.copy(test_binary("wizard_stand_in.exe"), self.path)
        self.exit_with(0)

    def exit_with(self, code):
        with open(self.path + ".exitcode", "w") as f:
            f.write(str(code))
        for suffix in (".cmdline", ".argv"):
            if os.path.exists(self.path + suffix):
                os.unlink(self.path + suffix)

    def command_line(self):
        """The command line it received, None when it was not started."""
        if not os.path.exists(self.path + ".cmdline"):
            return None
        with open(self.path + ".cmdline", "rb") as f:
            return f.read().decode("utf-16-le")

    def arguments(self):
        with open(self.path + ".argv", "rb") as f:
            return f.read().decode("utf-16-le").split("\0")[:-1]


def clean():
    wine.reg_delete(r"HKLM\Software\Marrowdale")


class ArchiveServerSetup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        dll = deliverable("Brasktorn.dll")
        data = ";$".join(f"[{name}]" for name in FIELDS)
        cls.user = os.environ.get("USER") or "root"
        package = Package("Archive server setup")
        # In the package's Property table: values with quotes and blanks pass unchanged.
        package.properties.update({
            "ARCHIVEDIR": SILENT,
            "DATAARG": "D:\\Archive Data\\",
            "ADMINPWD": 'adm"in /sqlpwd x',
            "SQLLOGIN": "sa",
            "SQLPWD": "sql pw\\",
            "CANATTACHTO": f"{cls.user};BUILTIN\\Administrators",
            "CANCREATE": "Administrators",
            "CONNECTTYPE": "WinAuto",
            "WINUSERS": "Everyone;no-such-account-e2e",
            "LANGUAGE": "de",
        })
        cls.package = (package
                       .binary("Brasktorn", dll)
                       .action("SetupArchiveServer", Package.DLL, "Brasktorn", "SetupArchiveServer")
                       .action("SetArchiveServerData", Package.SET_PROPERTY, "SetupArchiveServerSilent", data)
                       .action("SetupArchiveServerSilent", Package.DLL + Package.DEFERRED, "Brasktorn",
                               "SetupArchiveServerSilent", deferred=True)
                       .build(package_path("brasktorn.msi")))
        cls.interactive = Wizard(INTERACTIVE)
        cls.silent = Wizard(SILENT)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(wine.unix_path("C:\\VaultE2E"), ignore_errors=True)

    def setUp(self):
        clean()
        wine.reg_import(f"[{PRODUCT}]\n\"Location\"={reg_string(INTERACTIVE)}\n\n")
        self.interactive.exit_with(0)
        self.silent.exit_with(0)

    def tearDown(self):
        clean()

    def install(self, **fields):
        """Installs with the package's field values, some replaced from the command line."""
        return wine.msiexec(self.package, props=fields)

    def test_both_wizards_receive_their_values_exactly(self):
        r = self.install()
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.action_results("SetupArchiveServer"), [1])
        self.assertEqual(r.lines_starting("SetupArchiveServer: (", "SetupArchiveServerSilent: ("), [])

        wizard = INTERACTIVE + "Vornacle.exe"
        self.assertEqual(self.interactive.command_line(), f'"{wizard}" /setup')
        self.assertEqual(self.interactive.arguments(), [wizard, "/setup"])

        wizard = SILENT + "Vornacle.exe"
        self.assertEqual(self.silent.command_line(),
                         f'"{wizard}" /setupsilent /data "D:\\Archive Data\\\\" /adminpwd "adm\\"in /sqlpwd x" '
                         '/sqllogin "sa" /sqlpwd "sql pw\\\\"')
        self.assertEqual(self.silent.arguments(),
                         [wizard, "/setupsilent", "/data", "D:\\Archive Data\\", "/adminpwd", 'adm"in /sqlpwd x',
                          "/sqllogin", "sa", "/sqlpwd", "sql pw\\"])

        product = wine.reg_values(PRODUCT)
        self.assertEqual(product["Location"], SILENT)
        self.assertEqual(product["SharedLocation"], SILENT)
        self.assertEqual(product["DefaultLanguage"], "de")
        self.assertEqual(wine.reg_values(SERVER), {"DefaultConnectType": 41})
        lists = {key: {name: multi_string(v) for name, v in wine.reg_values(rf"{SERVER}\{key}").items()}
                 for key in ("CanAttachTo", "CanCreate", "WinUsers")}
        self.assertEqual(lists, {
            "CanAttachTo": {"UsersList": [self.user], "GroupsList": [],
                            "LocalGroupsList": ["BUILTIN\\Administrators"]},
            "CanCreate": {"UsersList": [], "GroupsList": [], "LocalGroupsList": ["Administrators"]},
            "WinUsers": {"UsersList": [], "GroupsList": ["Everyone", "no-such-account-e2e"], "LocalGroupsList": []},
        })

    def test_a_failing_silent_wizard_fails_the_installation(self):
        self.silent.exit_with(1603)
        r = self.install()
        # (Wine's log gives a deferred action's result only as the installation's.)
        self.assertEqual(r.exit_low8, 1603 & 0xFF, r.stderr)
        self.assertEqual(r.action_results("SetupArchiveServer"), [1])
        self.assertEqual(r.lines_starting("SetupArchiveServerSilent: ("), [])
        self.assertIsNotNone(self.silent.command_line())
        self.assertEqual(wine.reg_values(PRODUCT)["Location"], SILENT, "the settings were written first")

    def test_the_interactive_wizards_exit_code_is_the_actions_status(self):
        # 1602 is the installer's user exit; a code it does not know fails the installation.
        for code, installation in ((1602, 1602), (5, 1603)):
            with self.subTest(code=code):
                self.setUp()
                self.interactive.exit_with(code)
                r = self.install()
                self.assertEqual(r.exit_low8, installation & 0xFF, r.stderr)
                self.assertIsNotNone(self.interactive.command_line())
                self.assertIsNone(self.silent.command_line(), "the installation stopped before it")

    def test_too_few_or_too_many_fields_write_nothing_and_start_nothing(self):
        # An empty language leaves nine fields; a password that holds the
        # separator makes eleven, every field after it moved; both together
        # make ten fields again, but ten separators.
        needs = "9 of the 10 fields that the archive server setup needs."
        takes = "11 fields, more than the 10 that the archive server setup takes: a value holds their separator."
        between = ("10 fields and 10 separators, more than the 9 between the 10 fields that the archive server setup "
                   "takes: a value holds their separator.")
        for fields, why in (({"LANGUAGE": ""}, needs), ({"ADMINPWD": "adm;$pw"}, takes),
                            ({"ADMINPWD": "adm;$pw", "LANGUAGE": ""}, between)):
            with self.subTest(**fields):
                self.setUp()
                r = self.install(**fields)
                self.assertEqual(r.exit_low8, 1603 & 0xFF, r.stderr)
                self.assertEqual(r.lines_starting("SetupArchiveServerSilent: ("), [
                    f"SetupArchiveServerSilent: (1603) CustomActionData holds {why} Nothing is written and the "
                    "configuration wizard is not started."])
                self.assertIsNone(self.silent.command_line())
                self.assertEqual(wine.reg_values(PRODUCT), {"Location": INTERACTIVE})
                for line in r.lines_starting("SetupArchiveServer"):
                    self.assertNotIn("sql pw", line)
                    self.assertNotIn("adm", line)


if __name__ == "__main__":
    unittest.main()
