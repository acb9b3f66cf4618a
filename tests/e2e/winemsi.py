"""Runs installer packages under Wine and reads back what happened.

One persistent wineserver per test run (Wine.start / Wine.stop), so that each
msiexec or reg call costs well under a second once the prefix exists. Wine is
started, stopped and configured (prefix, debug channels, DLL overrides) only
here: the test command runs its Windows programs through wine_program.py.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import uuid
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WINE_BIN = "/usr/lib/wine"  # Debian's wine64 package keeps its loader here, off PATH


def parse_folders(parser):
    """Parses a command line with --build and --out and sets the harness up
    for those folders (context.setup)."""
    parser.add_argument("--build")
    parser.add_argument("--out")
    args = parser.parse_args()
    import context  # noqa: E402  (context imports this module)
    context.setup(build=args.build, out=args.out)
    return args


def low8(code):
    """A Linux process keeps only the low 8 bits of a Windows exit code."""
    return code & 0xFF


def new_guid():
    return "{%s}" % str(uuid.uuid4()).upper()


# "Action ended 3:01:01: MyAction. Return value 1."
_ACTION_ENDED = re.compile(r"^Action ended [^:]+:\d\d:\d\d: (\S+)\. Return value (-?\d+)\.$")
# "Property(S): NAME = value" in the property dump at the end of the log
_PROPERTY = re.compile(r"^Property\((\w)\): (\S+) = (.*)$")


@dataclass
class MsiRun:
    """One msiexec run: its exit code (low 8 bits), the verbose log's lines,
    Wine's standard error, and the final properties of the session."""
    exit_low8: int
    log_lines: list
    stderr: str
    seconds: float
    properties: dict = field(default_factory=dict)

    def __post_init__(self):
        for line in self.log_lines:
            m = _PROPERTY.match(line)
            if m:
                self.properties[m.group(2)] = m.group(3)

    def lines_starting(self, *prefixes):
        """Log lines that start with any of the prefixes, in log order."""
        return [line for line in self.log_lines if line.startswith(prefixes)]

    def action_results(self, action):
        """The return values the log gives an action (Wine: 1 success, 0 failure)."""
        return [int(m.group(2)) for m in map(_ACTION_ENDED.match, self.log_lines) if m and m.group(1) == action]

    def started_msiexec(self, arguments, seconds=60):
        """Waits (at most `seconds`) until an msiexec process started during a
        run with debug="trace+msiexec" has logged exactly these arguments;
        true when one did. The started process writes them to the run's
        standard error, possibly after the run itself has ended."""
        deadline = time.monotonic() + seconds
        while True:
            with open(self.stderr_path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            if list(arguments) in _msiexec_arguments(text):
                return True
            if time.monotonic() > deadline:
                return False
            time.sleep(0.5)

    def crashed_actions(self):
        return re.findall(r'Custom action \(L"[^"]*":"([^"]+)"\) caused a page fault', self.stderr)


# One line per argument of an msiexec process, "0154:trace:msiexec:WinMain argvW[1] = L"/fm"";
# the package or product code of /i and /x shows as "... WinMain PackageName = L"{...}"".
_MSIEXEC_ARGUMENT = re.compile(r'^([0-9a-f]+):trace:msiexec:WinMain (?:argvW\[(\d+)\]|PackageName) = L"(.*)"$')


def _msiexec_arguments(stderr):
    """The arguments (after the program) of every msiexec process in a traced standard error."""
    processes = {}
    for line in stderr.splitlines():
        m = _MSIEXEC_ARGUMENT.match(line)
        if m and m.group(2) != "0":
            processes.setdefault(m.group(1), []).append(m.group(3).replace('\\"', '"').replace("\\\\", "\\"))
    return list(processes.values())


def read_log(path):
    """Wine's msiexec writes its log in the ANSI code page (1252): characters
    outside it already stand as '?' in the file."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xff\xfe"):
        return data.decode("utf-16")
    return data.decode("cp1252", errors="replace")


class Wine:
    def __init__(self, prefix=None, tools=None):
        """prefix: the Wine prefix (None until configure); tools: the folder of
        the tests' own Windows programs."""
        self.prefix = None
        self.tools = None
        self.scratch = None
        self.env = None
        self._user_folders = None
        if prefix:
            self.configure(prefix, tools)

    def configure(self, prefix, tools=None):
        """Points this Wine at a prefix; the prefix itself is made by start()."""
        self.prefix = prefix
        self.tools = tools
        self._user_folders = None
        self.scratch = os.path.join(os.path.dirname(prefix), "e2e-scratch")
        os.makedirs(self.scratch, exist_ok=True)
        self.env = dict(os.environ)
        self.env.update(
            WINEPREFIX=prefix,
            WINEDEBUG="-all,err+msi",  # err+msi: the only sign of a crashed custom action
            WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d",
            LANG="C.UTF-8",
            PATH=WINE_BIN + ":" + self.env.get("PATH", ""),
        )
        self.env.pop("LC_ALL", None)

    def run(self, *args, check=True, cwd=None, debug=None, stderr_path=None):
        """Output goes through files, never pipes: Wine's helper processes
        inherit the first command's handles and outlive it, so reading a pipe
        to its end would hang. debug: Wine debug channels to add for this
        command; stderr_path: a file that keeps its standard error (and that of
        the programs it starts) after it ends."""
        self._check_configured()
        env = self.env if debug is None else dict(self.env, WINEDEBUG=self.env["WINEDEBUG"] + "," + debug)
        err_file = open(stderr_path, "w+b") if stderr_path else tempfile.TemporaryFile()
        with tempfile.TemporaryFile() as out, err_file as err:
            # No Wine command of these tests takes minutes: a hang fails the test instead of the run.
            p = subprocess.run(list(args), env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               timeout=300)
            out.seek(0)
            err.seek(0)
            p.stdout, p.stderr = out.read(), err.read()
        if check and p.returncode != 0:
            raise subprocess.CalledProcessError(p.returncode, p.args, p.stdout, p.stderr)
        return p

    def run_program(self, program, *args, timeout=None):
        """Runs a Windows program with its output on this process's own
        standard output and error; answers its exit code."""
        self._check_configured()
        return subprocess.run(["wine64", program, *args], env=self.env, stdin=subprocess.DEVNULL,
                              timeout=timeout).returncode

    def _check_configured(self):
        if self.prefix is None:
            raise RuntimeError("the end-to-end harness is not set up: call context.setup() first")

    def start(self):
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            self.run("wine64", "wineboot", "-i", check=False)
            self.run("wineserver", "-w", check=False)
        self.stop()
        self.run("wineserver", "-p", check=False)
        # Boot the session (its services) before the first test, so that no
        # test's first program starts while Wine is still coming up.
        self.run("wine64", "wineboot", check=False)

    def stop(self):
        self.run("wineserver", "-k", check=False)
        self.run("wineserver", "-w", check=False)

    def unix_path(self, windows_path):
        """Where a C:\\ path of the prefix lies on this machine."""
        drive, _, rest = windows_path.partition(":\\")
        assert drive.upper() == "C", windows_path
        return os.path.join(self.prefix, "drive_c", *rest.split("\\"))

    def user_folder(self, which):
        """The Wine user's folders: 'roaming' or 'local' application data, as
        SHGetFolderPathW answers them to our custom actions. Wine names the
        profile after $USER when it is set (even empty), else after the
        account, so the folders are asked of Wine itself, once per run."""
        if self._user_folders is None:
            if not self.tools:
                raise RuntimeError("Wine(tools=...) is needed to find the user's folders")
            p = self.run("wine64", os.path.join(self.tools, "special_folders.exe"))
            local, roaming = p.stdout.decode("utf-16-le").splitlines()
            self._user_folders = {"local": local, "roaming": roaming}
        return self._user_folders[which]

    # ---------------------------------------------------------------- msiexec
    def msiexec(self, package, *args, props=None, action="/i", debug=None, ui="/qn"):
        """debug: Wine debug channels to add; the run's standard error then
        stays in run.stderr_path, where the programs that its actions started
        go on writing theirs (see started_msiexec). ui: the user-interface
        level; /qr and /qf run the package's InstallUISequence, which /qn and
        /qb skip."""
        fd, log = tempfile.mkstemp(suffix=".log", dir=self.scratch)
        os.close(fd)
        cmd = ["wine64", "msiexec", action, package, ui, "/l*v", log, *args]
        # One argument per PROP=value: Wine quotes an argument with blanks itself.
        cmd += [f"{k}={v}" for k, v in (props or {}).items()]
        stderr_path = os.path.join(self.scratch, "msiexec-stderr.txt") if debug else None
        started = time.monotonic()
        p = self.run(*cmd, check=False, cwd=os.path.dirname(os.path.abspath(package)), debug=debug,
                     stderr_path=stderr_path)
        seconds = time.monotonic() - started
        try:
            lines = read_log(log).splitlines() if os.path.getsize(log) else []
        finally:
            os.unlink(log)
        run = MsiRun(low8(p.returncode), lines, p.stderr.decode("utf-8", "replace"), seconds)
        run.stderr_path = stderr_path
        # Wine counts a custom action that crashed as a success: never let one pass.
        if run.crashed_actions():
            raise AssertionError(f"custom actions crashed: {run.crashed_actions()}")
        return run

    # ---------------------------------------------------------------- registry
    def reg_import(self, text, view=64):
        """Imports a .reg body (the part after the header line). Written as
        UTF-16 with a byte-order mark: an 8-bit .reg file is read as code page
        1252."""
        body = "Windows Registry Editor Version 5.00\r\n\r\n" + text.replace("\r\n", "\n").replace("\n", "\r\n")
        fd, path = tempfile.mkstemp(suffix=".reg", dir=self.scratch)
        with os.fdopen(fd, "wb") as f:
            f.write(b"\xff\xfe" + body.encode("utf-16-le"))
        try:
            self.run("wine64", "reg", "import", path, f"/reg:{view}")
        finally:
            os.unlink(path)

    def reg_delete(self, key, view=64):
        self.run("wine64", "reg", "delete", key, "/f", f"/reg:{view}", check=False)

    def reg_export(self, key, view=64):
        """The key's tree as .reg text (UTF-16 decoded), or None without the key."""
        fd, path = tempfile.mkstemp(suffix=".reg", dir=self.scratch)
        os.close(fd)
        try:
            p = self.run("wine64", "reg", "export", key, path, "/y", f"/reg:{view}", check=False)
            if p.returncode != 0:
                return None
            with open(path, "rb") as f:
                return f.read().decode("utf-16")
        finally:
            os.unlink(path)

    def reg_values(self, key, view=64):
        """The values of one key as {name: value}: strings as str, dwords as
        int, other types as their hex text. None when the key is absent."""
        tree = self.reg_tree(key, view)
        return None if tree is None else tree.get("", {})

    def reg_tree(self, key, view=64):
        """The key and every key below it, from one export: {path below the
        key ("" for the key itself): {name: value} as reg_values gives them}.
        None when the key is absent."""
        text = self.reg_export(key, view)
        if text is None:
            return None
        top = _long_root(key).rstrip("\\").lower()
        tree, values, pending = {}, None, ""
        for raw in text.splitlines():
            line = pending + raw.strip()
            if line.endswith("\\") and not line.endswith('\\\\"'):
                pending = line[:-1]
                continue
            pending = ""
            if line.startswith("["):
                name = line[1:-1]
                if name.lower() == top:
                    values = tree.setdefault("", {})
                elif name.lower().startswith(top + "\\"):
                    values = tree.setdefault(name[len(top) + 1:], {})
                else:
                    values = None
                continue
            if values is None:
                continue
            m = re.match(r'^(@|"((?:[^"\\]|\\.)*)")=(.*)$', line)
            if not m:
                continue
            name = "" if m.group(1) == "@" else _unescape(m.group(2))
            data = m.group(3)
            if data.startswith('"'):
                values[name] = _unescape(data[1:-1])
            elif data.startswith("dword:"):
                values[name] = int(data[6:], 16)
            else:
                values[name] = data
        return tree

    def reg_key_exists(self, key, view=64):
        return self.run("wine64", "reg", "query", key, f"/reg:{view}", check=False).returncode == 0


def _unescape(s):
    return re.sub(r"\\(.)", r"\1", s)


def _long_root(key):
    short = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER", "HKCR": "HKEY_CLASSES_ROOT",
             "HKU": "HKEY_USERS"}
    root, _, rest = key.partition("\\")
    return short.get(root.upper(), root) + ("\\" + rest if rest else "")


def reg_string(s):
    """A string as a .reg file writes it."""
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Package:
    """An installer package made with msibuild: properties, custom actions
    from DLLs in the Binary table, an execute sequence, and tables of the
    test's own. Without features or components nothing is registered, so the
    same package can be installed again and again."""

    # Custom action types
    DLL = 1                 # entry point of a DLL in the Binary table
    EXE = 2                 # program in the Binary table, Target its command line
    SET_PROPERTY = 51       # Source property = formatted Target
    DEFERRED = 1024         # add to run the action from the installation script
    ROLLBACK = 256          # add to DEFERRED: run only when the installation rolls back
    COMMIT = 512            # add to DEFERRED: run only when the installation has succeeded
    CONTINUE = 64           # add to ignore the action's status
    NO_IMPERSONATE = 2048   # add to DEFERRED: run with the installer's own rights, not the user's
    HIDE_TARGET = 8192      # add to keep the action's target and CustomActionData out of the log

    def __init__(self, name="E2E test package"):
        self.name = name
        self.properties = {
            "ProductCode": new_guid(),
            "ProductName": name,
            "ProductVersion": "1.0.0",
            "Manufacturer": "Marrowdale",
            "ProductLanguage": "1033",
            "UpgradeCode": "{5F0B7C52-3C1D-4E3A-8F61-6A1B2C3D4E5F}",
        }
        self.binaries = {}
        self.actions = []
        self.sequence = []
        self.execute = None  # an InstallExecuteSequence given whole (execute_sequence)
        self.ui = None       # an InstallUISequence (ui_sequence)
        self.tables = []  # (create statement, [insert statements])

    def property(self, name, value):
        self.properties[name] = value
        return self

    def binary(self, key, path):
        self.binaries[key] = path
        return self

    def action(self, name, type_, source, target, condition="", deferred=False, sequenced=True):
        """Adds a custom action and sequences it after the ones before it;
        deferred actions run between InstallInitialize and InstallFinalize.
        sequenced=False: the action only, for a sequence given whole."""
        self.actions.append((name, type_, source, target))
        if sequenced:
            self.sequence.append((name, condition, deferred))
        return self

    def execute_sequence(self, steps):
        """Gives the InstallExecuteSequence whole, in its order, in place of
        the one that action() and standard() build: each step an action's
        name or (name, condition); the installer's own actions included."""
        self.execute = [(s, "") if isinstance(s, str) else s for s in steps]
        return self

    def ui_sequence(self, steps):
        """Gives an InstallUISequence, which the installer runs with a
        reduced or full user interface (/qr, /qf) and skips otherwise; steps
        as execute_sequence takes them, ExecuteAction among them."""
        self.ui = [(s, "") if isinstance(s, str) else s for s in steps]
        return self

    def standard(self, name, script=True):
        """Sequences one of the installer's own actions: a script action (such
        as RegisterProduct) between InstallInitialize and InstallFinalize, or
        with script=False before them (such as CostFinalize)."""
        self.sequence.append((name, "", script))
        return self

    def standard_action(self, name, condition=""):
        """Sequences one of the installer's own actions (CostInitialize, ...)
        after the ones before it."""
        self.sequence.append((name, condition, False))
        return self

    def table(self, create, rows=()):
        self.tables.append((create, list(rows)))
        return self

    def build(self, path):
        path = os.path.abspath(path)
        work = tempfile.mkdtemp()
        try:
            os.makedirs(os.path.join(work, "Binary"))
            idt = ["Name\tData", "s72\tv0", "Binary\tName"]
            for key, src in self.binaries.items():
                shutil.copy(src, os.path.join(work, "Binary", key + ".bin"))
                idt.append(f"{key}\t{key}.bin")
            with open(os.path.join(work, "Binary.idt"), "w", newline="\r\n") as f:
                f.write("\n".join(idt) + "\n")

            q = [
                "CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR NOT NULL LOCALIZABLE "
                "PRIMARY KEY `Property`)",
                "CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, `Source` CHAR(72), "
                "`Target` LONGCHAR PRIMARY KEY `Action`)",
                "CREATE TABLE `InstallExecuteSequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), "
                "`Sequence` SHORT PRIMARY KEY `Action`)",
            ]
            for k, v in self.properties.items():
                q.append(f"INSERT INTO `Property` (`Property`, `Value`) VALUES ({_sql(k)}, {_sql(v)})")
            for name, type_, source, target in self.actions:
                q.append("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES "
                         f"({_sql(name)}, {type_}, {_sql(source)}, {_sql(target)})")
            immediate = [s for s in self.sequence if not s[2]]
            deferred = [s for s in self.sequence if s[2]]
            order = [(n, c) for n, c, _ in immediate] + [("InstallInitialize", "")]
            order += [(n, c) for n, c, _ in deferred] + [("InstallFinalize", "")]
            sequences = [("InstallExecuteSequence", self.execute or order)]
            if self.ui is not None:
                q.append("CREATE TABLE `InstallUISequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), "
                         "`Sequence` SHORT PRIMARY KEY `Action`)")
                sequences.append(("InstallUISequence", self.ui))
            for table, steps in sequences:
                for i, (name, condition) in enumerate(steps):
                    q.append(f"INSERT INTO `{table}` (`Action`, `Condition`, `Sequence`) VALUES "
                             f"({_sql(name)}, {_sql(condition)}, {100 + 10 * i})")
            for create, rows in self.tables:
                q.append(create)
                q.extend(rows)

            if os.path.exists(path):
                os.unlink(path)
            # The summary information goes alone in its msibuild call.
            subprocess.run(["msibuild", path, "-s", self.name, "Marrowdale", "x64;1033", new_guid()], check=True,
                           capture_output=True)
            args = ["msibuild", path]
            for statement in q:
                args += ["-q", statement]
            args += ["-i", "Binary.idt"]
            subprocess.run(args, check=True, capture_output=True, cwd=work)
        finally:
            shutil.rmtree(work)
        return path


def package_table(package, name):
    """The rows of a table of a package, as msiinfo exports them: one
    {column: text} per row."""
    text = subprocess.run(["msiinfo", "export", package, name], check=True, capture_output=True,
                          text=True).stdout
    lines = text.replace("\r\n", "\n").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def _sql(value):
    return "'" + str(value).replace("'", "''") + "'"
