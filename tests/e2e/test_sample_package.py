"""The sample installation's package, which package authors copy: every custom
action that carries a hidden property or hidden deferred data, or sets such
data, hides its target, and every deferred action runs without impersonation.
On Windows a verbose log shows a deferred action's data where it schedules the
action unless the action hides its target; Wine ignores MsiHiddenProperties,
so only this test sees a secret dropped from it."""

import re
import subprocess
import unittest

from sample_install import sample_package

SET_PROPERTY = 51
DEFERRED = 1024
NO_IMPERSONATE = 2048
HIDE_TARGET = 8192
# The properties that carry a password through the sample's installation.
SECRETS = {"ADMIN_PASSWORD", "SQL_PASSWORD", "MAIL_PASSWORD", "DBS_PASSWORD"}


def table(package, name):
    """The rows of a table of the package, as exported by msiinfo."""
    text = subprocess.run(["msiinfo", "export", package, name], check=True, capture_output=True,
                          text=True).stdout
    lines = text.replace("\r\n", "\n").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


class SamplePackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        package = sample_package()
        properties = {row["Property"]: row["Value"] for row in table(package, "Property")}
        cls.hidden = set(filter(None, properties["MsiHiddenProperties"].split(";")))
        cls.actions = {row["Action"]: (int(row["Type"]), row["Source"], row.get("Target", ""))
                       for row in table(package, "CustomAction")}

    def test_secret_properties_are_hidden(self):
        self.assertEqual(SECRETS - self.hidden, set(), "secret properties missing from MsiHiddenProperties")

    def test_actions_that_carry_secrets_hide_their_targets(self):
        secret = self.hidden | SECRETS
        carrying = set()
        for action, (kind, source, target) in self.actions.items():
            referenced = set(re.findall(r"\[([^\[\]]+)\]", target))
            if action in secret or referenced & secret:
                carrying.add(action)
                # A setter of deferred data hands the secret on to the action named by its source.
                if kind & 0x3F == SET_PROPERTY:
                    carrying.add(source)
            elif kind & 0x3F == SET_PROPERTY and source in secret:
                carrying.add(action)
        self.assertEqual(sorted(carrying),
                         ["SetArchiveServerData", "SetPassword", "SetPasswordData", "SetupArchiveServerSilent"])
        for action in sorted(carrying):
            kind = self.actions[action][0]
            self.assertTrue(kind & HIDE_TARGET, f"{action} (type {kind}) shows its target in a verbose log")

    def test_deferred_actions_run_without_impersonation(self):
        # Each of them changes the machine; impersonated, it would run with the user's filtered token.
        deferred = {action: kind for action, (kind, _, _) in self.actions.items() if kind & DEFERRED}
        self.assertEqual(sorted(deferred), ["SetPassword", "SetupArchiveServerSilent", "UpgradePasswordCommit"])
        for action, kind in sorted(deferred.items()):
            self.assertTrue(kind & NO_IMPERSONATE, f"{action} (type {kind}) runs impersonated")


if __name__ == "__main__":
    unittest.main()
