"""The sample installation's package, which package authors copy.

Its tables: every custom action that carries a hidden property or hidden
deferred data, or sets such data, hides its target, and every deferred action
runs without impersonation (Wine ignores MsiHiddenProperties and
impersonation, so only this test sees them dropped).

Its passes: the package's sequences are walked for each kind of pass with a
small evaluator of the installer's condition syntax (the forms the sample
uses), so that a condition is tried on passes Wine never runs here, such as
the removal of an earlier version inside a major upgrade. The real passes run
under Wine in SamplePasses."""

import re
import unittest

from sample_install import OLD_MAIL_PASSWORD, run_passes, sample_package
from winemsi import package_table

SET_PROPERTY = 51
DEFERRED = 1024
NO_IMPERSONATE = 2048
HIDE_TARGET = 8192
# The properties that carry a password through the sample's installation.
SECRETS = {"ADMIN_PASSWORD", "SQL_PASSWORD", "MAIL_PASSWORD", "DBS_PASSWORD"}
PASSWORDS = {"MAIL_PASSWORD": "new-mail", "ADMIN_PASSWORD": "admin", "SQL_PASSWORD": "sql"}

_TOKEN = re.compile(r'\s*(?:(~=|<>|>=|<=|=|<|>|\(|\))|"([^"]*)"|(-?\d+)\b|([A-Za-z_][\w.]*))')


def evaluate(condition, props):
    """An installer condition's truth for these properties: NOT, AND, OR,
    parentheses, comparisons (= <> < > <= >= and ~=, which ignores case) of
    properties, "strings" and integers, and a property alone, which holds
    when it is not empty. An empty condition holds."""
    tokens, at = [], 0
    while at < len(condition.rstrip()):
        m = _TOKEN.match(condition, at)
        if not m:
            raise ValueError(f"cannot read the condition at: {condition[at:]!r}")
        op, text, number, name = m.groups()
        if name and name.upper() in ("NOT", "AND", "OR"):
            op, name = name.upper(), None
        tokens.append((op, text, number, name))
        at = m.end()
    if not tokens:
        return True
    pos = 0

    def peek():
        return tokens[pos][0] if pos < len(tokens) else None

    def take(expected=None):
        nonlocal pos
        if pos == len(tokens):
            raise ValueError(f"{condition!r} ends too soon")
        token = tokens[pos]
        if expected and token[0] != expected:
            raise ValueError(f"{expected} expected in {condition!r}")
        pos += 1
        return token

    def value():
        op, text, number, name = take()
        if text is not None:
            return text
        if number is not None:
            return int(number)
        if name is not None:
            return props.get(name, "")
        raise ValueError(f"a value expected in {condition!r}")

    def as_number(v):
        return int(v) if isinstance(v, str) and re.fullmatch(r"-?\d+", v) else v

    def primary():
        if peek() == "(":
            take("(")
            result = disjunction()
            take(")")
            return result
        left = value()
        if peek() in ("=", "<>", "<", ">", "<=", ">=", "~="):
            op = take()[0]
            right = value()
            if op == "~=":
                return str(left).lower() == str(right).lower()
            a, b = as_number(left), as_number(right)
            if type(a) is not type(b):
                a, b = str(a), str(b)
            return {"=": a == b, "<>": a != b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b}[op]
        return left != "" and left != 0

    def negation():
        if peek() == "NOT":
            take("NOT")
            return not negation()
        return primary()

    def conjunction():
        result = negation()
        while peek() == "AND":
            take("AND")
            result = negation() and result
        return result

    def disjunction():
        result = conjunction()
        while peek() == "OR":
            take("OR")
            result = conjunction() or result
        return result

    result = disjunction()
    if pos != len(tokens):
        raise ValueError(f"left over in {condition!r}: {tokens[pos:]}")
    return result


class Evaluator(unittest.TestCase):
    def test_the_forms_the_sample_uses(self):
        props = {"REMOVE": "All", "MAIL_PASSWORD": "x", "UILevel": "5"}
        cases = [("", True), ('REMOVE~="ALL"', True), ('REMOVE="ALL"', False), ('NOT REMOVE~="ALL"', False),
                 ("MAIL_PASSWORD", True), ("DBS_PASSWORD", False), ("NOT DBS_PASSWORD AND MAIL_PASSWORD", True),
                 ("DBS_PASSWORD OR MAIL_PASSWORD", True), ("NOT (MAIL_PASSWORD AND DBS_PASSWORD)", True),
                 ("UILevel = 5", True), ("UILevel = 4", False), ("NOT NOT MAIL_PASSWORD", True)]
        for condition, expected in cases:
            with self.subTest(condition=condition):
                self.assertEqual(evaluate(condition, props), expected)
        with self.assertRaises(ValueError):
            evaluate("MAIL_PASSWORD AND", props)


class Sequences:
    """The sample package's custom actions and sequences, walked for a pass."""

    def __init__(self, package):
        self.actions = {row["Action"]: (int(row["Type"]), row["Source"], row.get("Target", ""))
                        for row in package_table(package, "CustomAction")}
        self.sequences = {}
        tables = {row["Name"] for row in package_table(package, "_Tables")}
        for table in ("InstallExecuteSequence", "InstallUISequence"):
            rows = sorted(package_table(package, table) if table in tables else [], key=lambda row: int(row["Sequence"]))
            self.sequences[table] = [(row["Action"], row.get("Condition", "")) for row in rows]
        properties = {row["Property"]: row["Value"] for row in package_table(package, "Property")}
        self.hidden = set(filter(None, properties["MsiHiddenProperties"].split(";")))

    def order(self, table="InstallExecuteSequence"):
        return [action for action, _ in self.sequences[table]]

    def walk(self, props, old_password="", ui=False):
        """The actions that run in a pass that starts with these properties,
        in their order (with ui, the user-interface sequence around the
        execute sequence), and the properties at its end. A type-51 action sets
        its property; the immediate UpgradePassword publishes an earlier
        generation's password in DBS_PASSWORD when there is one."""
        props = dict(props)
        done = []

        def run(table):
            for action, condition in self.sequences[table]:
                if not evaluate(condition, props):
                    continue
                if action == "ExecuteAction":
                    run("InstallExecuteSequence")
                    continue
                done.append(action)
                kind, source, target = self.actions.get(action, (0, "", ""))
                if kind & 0x3F == SET_PROPERTY:
                    props[source] = re.sub(r"\[([^\[\]]+)\]", lambda m: props.get(m.group(1), ""), target)
                elif kind & 0x3F == 1 and not kind & DEFERRED and target == "UpgradePassword" and old_password:
                    props["DBS_PASSWORD"] = old_password

        if ui:
            run("InstallUISequence")
        if not ui or "ExecuteAction" not in self.order("InstallUISequence"):
            run("InstallExecuteSequence")
        return done, props

    def carrying(self):
        """The actions that carry a secret: those that are hidden or name a
        secret in their target, and the deferred actions that a secret-setting
        type-51 action feeds."""
        secret = self.hidden | SECRETS
        found = set()
        for action, (kind, source, target) in self.actions.items():
            referenced = set(re.findall(r"\[([^\[\]]+)\]", target))
            if action in secret or referenced & secret:
                found.add(action)
                if kind & 0x3F == SET_PROPERTY:
                    found.add(source)
            elif kind & 0x3F == SET_PROPERTY and source in secret:
                found.add(action)
        return found & set(self.actions)  # a setter's source may be a property


# The passes of the sample's life: the properties they start with.
FIRST = {"UILevel": "2"}
MAJOR_UPGRADE = {"UILevel": "5", "OLDERVERSIONFOUND": "{00000000-0000-0000-0000-000000000001}"}
# The earlier version's removal inside a major upgrade, run by RemoveExistingProducts.
REMOVED_BY_UPGRADE = {"UILevel": "2", "Installed": "00:00:00", "REMOVE": "ALL",
                      "UPGRADINGPRODUCTCODE": "{00000000-0000-0000-0000-000000000002}"}
REPAIR = {"UILevel": "4", "Installed": "00:00:00", "REINSTALL": "ALL", "REINSTALLMODE": "omus"}
REMOVAL = {"UILevel": "4", "Installed": "00:00:00", "REMOVE": "ALL"}


class SamplePackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sample = Sequences(sample_package())

    def test_secret_properties_are_hidden(self):
        self.assertEqual(SECRETS - self.sample.hidden, set(), "secret properties missing from MsiHiddenProperties")

    def test_actions_that_carry_secrets_hide_their_targets(self):
        carrying = self.sample.carrying()
        self.assertEqual(sorted(carrying), ["CarryOldMailPassword", "SetArchiveServerData", "SetPassword",
                                            "SetPasswordData", "SetupArchiveServerSilent"])
        for action in sorted(carrying):
            kind = self.sample.actions[action][0]
            self.assertTrue(kind & HIDE_TARGET, f"{action} (type {kind}) shows its target in a verbose log")

    def test_deferred_actions_run_without_impersonation(self):
        # Each of them changes the machine; impersonated, it would run with the user's filtered token.
        deferred = {action: kind for action, (kind, _, _) in self.sample.actions.items() if kind & DEFERRED}
        self.assertEqual(sorted(deferred), ["Quillomend", "SetPassword", "SetupArchiveServerSilent",
                                            "UpgradePasswordCommit"])
        for action, kind in sorted(deferred.items()):
            self.assertTrue(kind & NO_IMPERSONATE, f"{action} (type {kind}) runs impersonated")

    def test_no_secret_action_runs_without_its_password(self):
        carrying = self.sample.carrying()
        for name, props, ui in (("major upgrade", MAJOR_UPGRADE, True), ("repair", REPAIR, True),
                                ("removal", REMOVAL, True), ("removal by an upgrade", REMOVED_BY_UPGRADE, False),
                                ("removal with the passwords given", dict(REMOVAL, **PASSWORDS), True)):
            with self.subTest(name):
                done, _ = self.sample.walk(props, ui=ui)
                self.assertEqual(carrying & set(done), set())
        # Given their passwords, a first installation and a major upgrade run them all.
        for name, props in (("first installation", FIRST), ("major upgrade", MAJOR_UPGRADE)):
            with self.subTest(name + " with the passwords"):
                done, end = self.sample.walk(dict(props, **PASSWORDS))
                self.assertEqual(carrying - set(done), {"CarryOldMailPassword"})
                self.assertEqual(end["SetPassword"], "new-mail")

    def test_an_earlier_generations_password_is_stored_when_no_new_one_is_given(self):
        for name, props in (("first installation", FIRST), ("major upgrade", MAJOR_UPGRADE)):
            with self.subTest(name):
                done, end = self.sample.walk(props, old_password=OLD_MAIL_PASSWORD)
                self.assertIn("SetPassword", done)
                self.assertEqual(end["SetPassword"], OLD_MAIL_PASSWORD)
                # A new password given wins over the old one.
                done, end = self.sample.walk(dict(props, MAIL_PASSWORD="new-mail"), old_password=OLD_MAIL_PASSWORD)
                self.assertEqual(end["SetPassword"], "new-mail")
                # The old values are deleted on commit only where the password went on.
                self.assertLess(done.index("SetPassword"), done.index("UpgradePasswordCommit"))

    def test_the_add_in_leaves_protk_dat_only_on_a_removal_of_its_own(self):
        for name, props, expected in (("removal", REMOVAL, ["UninstallProtkDat"]),
                                      ("removal by an upgrade", REMOVED_BY_UPGRADE, []),
                                      ("first installation", FIRST, ["UpdateProtkDat"]),
                                      ("major upgrade", MAJOR_UPGRADE, ["UpdateProtkDat"]),
                                      ("repair", REPAIR, ["UpdateProtkDat"])):
            with self.subTest(name):
                done, _ = self.sample.walk(props)
                self.assertEqual([a for a in done if a in ("UninstallProtkDat", "UpdateProtkDat")], expected)
        # An earlier version whose own removal takes every block out is gone before the new block is written.
        order = self.sample.order()
        self.assertLess(order.index("RemoveExistingProducts"), order.index("UpdateProtkDat"))

    def test_a_removal_migrates_registers_and_creates_nothing(self):
        done, _ = self.sample.walk(REMOVAL, ui=True)
        for action in ("UpgradeReg", "CreateWebAdminGroup", "Heliomark", "GetUpgradeRegValues", "Quillomend",
                       "UpgradePassword", "UpgradePasswordCommit", "UpdateProtkDat", "SetupArchiveServer",
                       "RepairTessaband"):
            self.assertNotIn(action, done)
        self.assertIn("UninstallTessaband", done)
        # RemoveExistingProducts runs the earlier version's removal without a user interface; were it shown
        # one, the connector would stay all the same.
        done, _ = self.sample.walk(REMOVED_BY_UPGRADE, ui=True)
        self.assertNotIn("UninstallTessaband", done)

    def test_each_action_stands_where_it_can_work(self):
        order = self.sample.order()

        def before(first, then, table="InstallExecuteSequence"):
            steps = self.sample.order(table)
            self.assertLess(steps.index(first), steps.index(then), f"{first} must come before {then}")

        # The Wildfire directories get their folders after detection, before they are resolved.
        for directory in ("WF364", "WF464", "WF564", "WF3", "WF4", "WF5"):
            before("FindInstalls", "Set" + directory)
            before("Set" + directory, "CostFinalize")
        for action in ("GetUpgradeRegValues", "UninstallProtkDat", "UpdateProtkDat"):
            before("FindInstalls", action)
            before("CostFinalize", action)
            before(action, "InstallInitialize")
        # Written by the script after the class keys, which it changes.
        before("WriteRegistryValues", "Quillomend")
        before("RegisterClassInfo", "Quillomend")
        before("Quillomend", "InstallFinalize")
        before("WriteRegistryValues", "SetupArchiveServerSilent")
        before("SetupArchiveServerSilent", "InstallFinalize")
        before("InstallFinalize", "SetupArchiveServer")
        before("UpgradePassword", "CarryOldMailPassword")
        before("CarryOldMailPassword", "SetPasswordData")
        # The connector's msiexec.exe is refused while any execute sequence runs, this one's included.
        for action in ("RepairTessaband", "UninstallTessaband"):
            self.assertNotIn(action, order)
            before("ExecuteAction", action, "InstallUISequence")
        before("EnumerateInstances", "ExecuteAction", "InstallUISequence")


class SamplePasses(unittest.TestCase):
    """The sample's passes under Wine, as scripts/build.sh runs them."""

    @classmethod
    def setUpClass(cls):
        from context import wine
        cls.passes = run_passes(wine)

    def test_every_pass_succeeds(self):
        self.assertEqual([(description, run.exit_low8) for description, run, *_ in self.passes],
                         [(description, 0) for description, *_ in self.passes])

    def test_what_each_pass_leaves(self):
        first, upgrade, repair, removal = self.passes
        # The earlier generation's password went to SetPassword on the first installation alone.
        self.assertEqual(first[1].properties.get("SetPassword"), OLD_MAIL_PASSWORD)
        self.assertEqual(first[1].action_results("SetPassword")[-1:], [1])
        for later in (upgrade, repair, removal):
            self.assertEqual(later[1].action_results("SetPassword"), [], later[0])
            self.assertEqual(later[1].action_results("SetupArchiveServerSilent"), [], later[0])
        self.assertIn("/setupsilent", first[2])
        self.assertIn("/setup", upgrade[2].split())
        # One block of the add-in after each pass that installs, none after the removal.
        self.assertEqual([p[3] for p in self.passes], [1, 1, 1, 0])
        # The upgrade replaced 1.0.0; the removal left nothing installed.
        self.assertEqual([p[4] for p in self.passes], [["1.0.0"], ["2.0.0"], ["2.0.0"], []])
        self.assertEqual(repair[1].action_results("RepairTessaband"), [1])
        self.assertEqual(removal[1].action_results("UninstallTessaband"), [1])
        self.assertEqual(removal[1].action_results("UninstallProtkDat"), [1])
        self.assertEqual(removal[1].action_results("UpgradeReg"), [])


if __name__ == "__main__":
    unittest.main()
