"""protk.dat add-in blocks written and removed inside real installations under Wine."""

import os
import shutil
import stat
import unittest

from context import deliverable, package_path, wine
from winemsi import Package

BASE = r"C:\protk-e2e"
WILDFIRE = ("WF364", "WF464", "WF564", "WF3", "WF4", "WF5")


def block(bits, folder):
    """The add-in block as it lies on disk."""
    lines = ["name KESTROVANE"]
    if bits == 32:
        lines.append("startup dll")
    addin = "Kestrovane.dll" if bits == 32 else "Kestrovane_x64.exe"
    lines += [rf"exec_file {folder}\FileFormats\{addin}", rf"text_dir {folder}\FileFormats",
              "delay_start false", "allow_stop true", "revision Wildfire", "end"]
    return "".join(line + "\r\n" for line in lines).encode("cp1252")


BLOCK64 = block(64, r"C:\Vault")
BLOCK32 = block(32, r"C:\Vault32")
OTHER = b"name OTHER\r\nexec_file C:\\other\\other.dll\r\nend\r\n"
THIRD = b"name THIRD\r\nstartup dll\r\nend\r\n"
# Our block cut short by hand, with no end line, followed by another add-in's.
BROKEN = b"name KESTROVANE\r\nstartup dll\r\nexec_file C:\\Old\\FileFormats\\Kestrovane.dll\r\n"
# Add-ins whose name lines differ in case and leading blanks, each behind such a block.
CASED = b"NAME OTHER\r\nend\r\n" + b"Name X\r\nend\r\n" + b"  name Y\r\nend\r\n"
PAIRS = b"".join(BROKEN + line + b"\r\nend\r\n" for line in (b"NAME OTHER", b"Name X", b"  name Y"))
# Text after a Ctrl-Z, which ends what a reader in text mode sees.
CTRL_Z = BLOCK64 + b"\x1a" + OTHER
# A file saved as UTF-16: its NUL bytes make it no text of this kind.
UTF16 = "\ufeffname OTHER\r\nend\r\n".encode("utf-16-le")


def unix(relative):
    return wine.unix_path(BASE + "\\" + relative)


def clean():
    root = wine.unix_path(BASE)
    if os.path.exists(root):
        for folder, _, files in os.walk(root):
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)
        shutil.rmtree(root)


def put(relative, content, read_only=False):
    path = unix(relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
    if read_only:
        os.chmod(path, 0o444)


def content(relative):
    with open(unix(relative), "rb") as f:
        return f.read()


def package(name, entry):
    directory = ("CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), "
                 "`DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)")
    rows = ["INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('TARGETDIR', 'SourceDir')"]
    for d in WILDFIRE + ("INSTALLDIR32", "INSTALLDIR"):
        rows.append("INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) "
                    f"VALUES ('{d}', 'TARGETDIR', '{d.lower()}')")
    return (Package(name)
            .binary("Tamberlode", deliverable("Tamberlode.dll"))
            .standard_action("CostInitialize")
            .standard_action("FileCost")
            .standard_action("CostFinalize")
            .action(entry, Package.DLL, "Tamberlode", entry)
            .table(directory, rows)
            .build(package_path(name.replace(" ", "_") + ".msi")))


PROPS = {
    "WF364": BASE + r"\wf3-64" + "\\",       # other add-ins around an old block of ours
    "WF464": BASE + r"\wf4-64" + "\\",       # no text folder
    "WF564": BASE + r"\missing" + "\\",      # no such folder
    "WF3": BASE + r"\wf3" + "\\",            # read-only protk.dat with an old block
    "WF4": BASE + r"\wf4" + "\\",            # last line without a line end
    "WF5": BASE + r"\missing5" + "\\",
    "INSTALLED_CREO1_COMMON_64": BASE + r"\creo1-64",   # a text folder, no protk.dat
    "INSTALLED_CREO2_COMMON_64": BASE + r"\creo2-64",   # text after a Ctrl-Z
    "INSTALLED_CREO2_COMMON": BASE + r"\creo2",         # our block without its end line
    "INSTALLED_CREO3_COMMON": BASE + r"\creo3",         # three of those before other add-ins
    "INSTALLED_CREO1_COMMON": BASE + r"\creo1",         # read-only and saved as UTF-16
    "INSTALLDIR32": "C:\\Vault32\\",
    "INSTALLDIR": "C:\\Vault\\",
}
FOUND = [PROPS[t] for t in ("WF364", "WF464", "WF3", "WF4", "INSTALLED_CREO1_COMMON_64", "INSTALLED_CREO2_COMMON_64",
                            "INSTALLED_CREO1_COMMON", "INSTALLED_CREO2_COMMON", "INSTALLED_CREO3_COMMON")]
REMOVAL_LEFT = "; it is left as it is, with any block of the add-in in it."
REGISTRATION_LEFT = "; it is left as it is, and no add-in is registered in it."
NUL = " holds NUL bytes, so it is not read as text"


def protk(folder):
    return folder.rstrip("\\") + r"\text\protk.dat"


def removal_lines(left):
    """The removal's lines: each folder found, and why a file in it is left as it is."""
    lines = ["UninstallProtkDat: (0) Updating protk.dat!"]
    for folder in FOUND:
        lines.append(f"UninstallProtkDat: (0) Found install in \"{folder}\"!")
        if folder in left:
            lines.append(f"UninstallProtkDat: (0) \"{protk(folder)}\"{left[folder]}{REMOVAL_LEFT}")
    return lines


class ProtkDat(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.update = package("protk update", "UpdateProtkDat")
        cls.uninstall = package("protk uninstall", "UninstallProtkDat")

    def setUp(self):
        clean()
        put(r"wf3-64\text\protk.dat", OTHER + BLOCK64 + THIRD)
        os.makedirs(unix("wf4-64"))
        put(r"wf3\text\protk.dat", BLOCK32 + OTHER, read_only=True)
        put(r"wf4\text\protk.dat", b"name OTHER\r\nend")
        os.makedirs(unix(r"creo1-64\text"))
        put(r"creo2-64\text\protk.dat", CTRL_Z)
        put(r"creo2\text\protk.dat", BROKEN + THIRD)
        put(r"creo3\text\protk.dat", PAIRS)
        put(r"creo1\text\protk.dat", UTF16, read_only=True)

    def tearDown(self):
        clean()

    def test_update_then_uninstall(self):
        r = wine.msiexec(self.update, props=PROPS)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.action_results("UpdateProtkDat"), [1])
        previous = "UpdateProtkDat: (0) A previous protk.dat file was found. Attempting to remove read-only attribute (if any)."
        appended = "UpdateProtkDat: (0) Updating existing protk.dat"
        ctrl_z = " holds text after a Ctrl-Z, at which reading it as text stops"
        self.assertEqual(r.lines_starting("UpdateProtkDat: (", "UninstallProtkDat: ("), [
            "UpdateProtkDat: (0) Updating protk.dat!",
            *removal_lines({FOUND[2]: " is read-only", FOUND[5]: ctrl_z, FOUND[6]: NUL}),
            f"UpdateProtkDat: (0) Found install in \"{FOUND[0]}\"!", previous, appended,
            f"UpdateProtkDat: (0) Found install in \"{FOUND[1]}\"!",
            f"UpdateProtkDat: (0) Directory not found \"{BASE}\\wf4-64\\text\". Creating it.", appended,
            f"UpdateProtkDat: (0) Found install in \"{FOUND[2]}\"!", previous,
            f"UpdateProtkDat: (0) \"{protk(FOUND[2])}\" was read-only, so the removal left it as it was; with the "
            "attribute taken off, 1 old block of the add-in was cut from it.", appended,
            f"UpdateProtkDat: (0) Found install in \"{FOUND[3]}\"!", previous, appended,
            f"UpdateProtkDat: (0) Found install in \"{FOUND[4]}\"!", appended,
            f"UpdateProtkDat: (0) Found install in \"{FOUND[5]}\"!",
            f"UpdateProtkDat: (0) \"{FOUND[5]}\\text\\protk.dat\" holds a Ctrl-Z, at which reading it as text stops; "
            "it is left as it is, and no add-in is registered in it.",
            f"UpdateProtkDat: (0) Found install in \"{FOUND[6]}\"!",
            f"UpdateProtkDat: (0) \"{FOUND[6]}\\text\\protk.dat\"{NUL}{REGISTRATION_LEFT}",
            f"UpdateProtkDat: (0) Found install in \"{FOUND[7]}\"!", previous, appended,
            f"UpdateProtkDat: (0) Found install in \"{FOUND[8]}\"!", previous, appended,
        ])
        self.assertEqual(content(r"wf3-64\text\protk.dat"), OTHER + THIRD + BLOCK64)
        self.assertEqual(content(r"wf4-64\text\protk.dat"), BLOCK64)
        self.assertEqual(content(r"wf3\text\protk.dat"), OTHER + BLOCK32,
                         "the removal cannot rewrite a read-only file: registration cuts its old block")
        self.assertTrue(os.stat(unix(r"wf3\text\protk.dat")).st_mode & stat.S_IWUSR, "the read-only attribute is cleared")
        self.assertEqual(content(r"wf4\text\protk.dat"), b"name OTHER\r\nend\r\n" + BLOCK32)
        self.assertEqual(content(r"creo1-64\text\protk.dat"), BLOCK64)
        self.assertEqual(content(r"creo2-64\text\protk.dat"), CTRL_Z)
        self.assertEqual(content(r"creo1\text\protk.dat"), UTF16)
        self.assertFalse(os.stat(unix(r"creo1\text\protk.dat")).st_mode & stat.S_IWUSR, "still read-only")
        self.assertEqual(content(r"creo2\text\protk.dat"), THIRD + BLOCK32)
        self.assertEqual(content(r"creo3\text\protk.dat"), CASED + BLOCK32)
        self.assertFalse(os.path.exists(unix("missing")))
        self.assertEqual(sorted(os.listdir(unix(r"wf3-64\text"))), ["protk.dat"], "no scratch file is left")

        r = wine.msiexec(self.update, props=PROPS)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(content(r"wf3\text\protk.dat"), OTHER + BLOCK32, "installed again: one block of ours")
        self.assertEqual(content(r"creo1\text\protk.dat"), UTF16, "installed again: still no block")

        r = wine.msiexec(self.uninstall, props=PROPS)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.lines_starting("UpdateProtkDat: (", "UninstallProtkDat: ("),
                         removal_lines({FOUND[5]: ctrl_z, FOUND[6]: NUL}))
        self.assertEqual(content(r"wf3-64\text\protk.dat"), OTHER + THIRD)

        self.assertEqual(content(r"wf4-64\text\protk.dat"), b"")
        self.assertEqual(content(r"wf3\text\protk.dat"), OTHER)
        self.assertEqual(content(r"wf4\text\protk.dat"), b"name OTHER\r\nend\r\n")
        self.assertEqual(content(r"creo1-64\text\protk.dat"), b"")
        self.assertEqual(content(r"creo2-64\text\protk.dat"), CTRL_Z)
        self.assertEqual(content(r"creo1\text\protk.dat"), UTF16)
        self.assertEqual(content(r"creo2\text\protk.dat"), THIRD)
        self.assertEqual(content(r"creo3\text\protk.dat"), CASED)

    def test_no_new_block_beside_one_that_the_cut_leaves(self):
        # Our block with its end line in capitals: the cut leaves it, so the
        # CAD system would load it beside a new one.
        old = BLOCK32.replace(b"\r\nend\r\n", b"\r\nEND\r\n")
        put(r"wf5\text\protk.dat", OTHER + old)
        props = {"WF5": BASE + r"\wf5" + "\\", "INSTALLDIR32": PROPS["INSTALLDIR32"], "INSTALLDIR": PROPS["INSTALLDIR"]}
        r = wine.msiexec(self.update, props=props)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.lines_starting("UpdateProtkDat: (")[-1],
                         f"UpdateProtkDat: (0) \"{BASE}\\wf5\\text\\protk.dat\" still holds an old or unfinished "
                         f"block of the add-in, which could not be cut{REGISTRATION_LEFT}")
        self.assertEqual(content(r"wf5\text\protk.dat"), OTHER + old)

    def test_linked_files_and_a_file_of_the_users_keep_what_they_are(self):
        # protk.dat a symbolic link to a shared file, protk.dat a hard link of
        # another file, and a file of the user's own named protk.dat.new beside one.
        put(r"shared\protk.dat", OTHER + BLOCK64 + THIRD)
        os.makedirs(unix(r"wf3-64\text"), exist_ok=True)
        os.remove(unix(r"wf3-64\text\protk.dat"))
        os.symlink(unix(r"shared\protk.dat"), unix(r"wf3-64\text\protk.dat"))
        put(r"shared\hard.dat", BLOCK64 + OTHER)
        os.makedirs(unix(r"wf4-64\text"))
        os.link(unix(r"shared\hard.dat"), unix(r"wf4-64\text\protk.dat"))
        put(r"wf4\text\protk.dat.new", b"the user's own\r\n")
        props = {"WF364": PROPS["WF364"], "WF464": PROPS["WF464"], "WF4": PROPS["WF4"]}

        r = wine.msiexec(self.uninstall, props=props)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertTrue(os.path.islink(unix(r"wf3-64\text\protk.dat")), "the link stays a link")
        self.assertEqual(content(r"shared\protk.dat"), OTHER + THIRD, "the shared file loses our block")
        self.assertTrue(os.path.samefile(unix(r"shared\hard.dat"), unix(r"wf4-64\text\protk.dat")),
                        "the hard link stays one file with the other name")
        self.assertEqual(content(r"shared\hard.dat"), OTHER)
        self.assertEqual(content(r"wf4\text\protk.dat.new"), b"the user's own\r\n")
        self.assertEqual(content(r"wf4\text\protk.dat"), b"name OTHER\r\nend")
        self.assertEqual(sorted(os.listdir(unix(r"wf4\text"))), ["protk.dat", "protk.dat.new"])

    def test_paths_of_256_to_259_characters(self):
        # protk.dat paths that the C runtime's open still takes: each gets its
        # one block, and loses it again.
        tail = r"\text\protk.dat"
        folders = {}
        for target, length in zip(("WF364", "WF464", "WF564", "INSTALLED_CREO1_COMMON_64"), range(256, 260)):
            name = "L" * (length - len(BASE) - 1 - len(tail))
            put(name + tail, OTHER + BLOCK64 + THIRD)
            folders[target] = name
        props = {t: BASE + "\\" + n + ("\\" if t.startswith("WF") else "") for t, n in folders.items()}
        for _ in range(2):
            r = wine.msiexec(self.update, props={**props, "INSTALLDIR": PROPS["INSTALLDIR"]})
            self.assertEqual(r.exit_low8, 0, r.stderr)
        for name in folders.values():
            self.assertEqual(content(name + tail), OTHER + THIRD + BLOCK64,
                             f"{len(name) + len(BASE) + 1 + len(tail)} characters: one block after two installations")
        r = wine.msiexec(self.uninstall, props=props)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        for name in folders.values():
            self.assertEqual(content(name + tail), OTHER + THIRD)

    def test_an_install_folder_the_code_page_cannot_express_registers_nothing(self):
        # Code page 1252 has no "\u0101": converted with its best fit, the
        # block would name C:\Vault, another folder, whose add-in the CAD
        # system would load. The 64-bit installations get no block; the
        # 32-bit ones, whose folder the code page holds, get theirs. The old
        # blocks go all the same, from a read-only file as from the others.
        put(r"wf5-64\text\protk.dat", BLOCK64 + OTHER, read_only=True)
        props = {"WF364": PROPS["WF364"], "WF464": PROPS["WF464"], "WF564": BASE + r"\wf5-64" + "\\",
                 "WF4": PROPS["WF4"], "INSTALLDIR": "C:\\V\u0101ult\\", "INSTALLDIR32": PROPS["INSTALLDIR32"]}
        r = wine.msiexec(self.update, props=props)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(content(r"wf3-64\text\protk.dat"), OTHER + THIRD, "the old block goes, no new one comes")
        self.assertEqual(content(r"wf5-64\text\protk.dat"), OTHER, "... also from a read-only file")
        read_only = protk(props["WF564"])
        self.assertIn(f"UpdateProtkDat: (0) \"{read_only}\" was read-only, so the removal left it as it "
                      "was; with the attribute taken off, 1 old block of the add-in was cut from it.",
                      r.lines_starting("UpdateProtkDat: ("))
        self.assertFalse(os.path.exists(unix(r"wf4-64\text")), "no text folder is made for a block not written")
        self.assertEqual(content(r"wf4\text\protk.dat"), b"name OTHER\r\nend\r\n" + BLOCK32)
        # Wine writes its log in code page 1252 with the best fit: the letter
        # stands there as "a".
        why = [line for line in r.lines_starting("UpdateProtkDat: (") if "ANSI code page" in line]
        self.assertEqual(why, ["UpdateProtkDat: (0) The folder \"C:\\Vault\" of \"INSTALLDIR\" holds a character that "
                               "the ANSI code page cannot express, so protk.dat cannot name it; no add-in is "
                               "registered in the 64-bit installations."])

    def test_install_folder_too_long_registers_nothing(self):
        props = {"WF364": PROPS["WF364"], "INSTALLDIR": "C:\\" + "v" * 300 + "\\"}
        r = wine.msiexec(self.update, props=props)
        self.assertEqual(r.exit_low8, 0, r.stderr)
        self.assertEqual(r.lines_starting("UpdateProtkDat: ("), [
            "UpdateProtkDat: (0) Updating protk.dat!",
            f"UpdateProtkDat: (0) Found install in \"{FOUND[0]}\"!",
            "UpdateProtkDat: (0) The folder \"INSTALLDIR\" could not be read; no add-in is registered in "
            f"\"{FOUND[0]}\".",
        ])
        self.assertEqual(content(r"wf3-64\text\protk.dat"), OTHER + THIRD)


if __name__ == "__main__":
    unittest.main()
