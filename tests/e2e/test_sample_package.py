"""The sample installation's package, which package authors copy: every custom
action that carries a hidden property or hidden deferred data, or sets such
data, hides its target. On Windows a verbose log shows a deferred action's data
where it schedules the action unless the action hides its target."""

import re
import subprocess
import unittest

from sample_install import sample_package

HIDE_TARGET = 8192
SET_PROPERTY = 51


def table(package, name):
    """The rows of a table of the package, as exported by msiinfo."""
    text = subprocess.run(["msiinfo", "export", package, name], check=True, capture_output=True,
                          text=True).stdout
    lines = text.replace("\r\n", "\n").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


class SamplePackage(unittest.TestCase):
    def test_actions_that_carry_secrets_hide_their_targets(self):
        package = sample_package()
        properties = {row["Property"]: row["Value"] for row in table(package, "Property")}
        hidden = set(filter(None, properties["MsiHiddenProperties"].split(";")))
        carrying = {}
        for row in table(package, "CustomAction"):
            kind = int(row["Type"])
            referenced = set(re.findall(r"\[([^\[\]]+)\]", row.get("Target", "")))
            if (row["Action"] in hidden or referenced & hidden
                    or (kind & 0x3F == SET_PROPERTY and row["Source"] in hidden)):
                carrying[row["Action"]] = kind
        self.assertEqual(sorted(carrying),
                         ["SetArchiveServerData", "SetPassword", "SetPasswordData", "SetupArchiveServerSilent"])
        for action, kind in carrying.items():
            self.assertTrue(kind & HIDE_TARGET, f"{action} (type {kind}) shows its target in a verbose log")


if __name__ == "__main__":
    unittest.main()
