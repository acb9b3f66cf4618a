"""The web administrators' group inside a real installation under Wine.

Wine keeps no local groups: its NetLocalGroupGetInfo answers every name as an
existing group (see tests/contract/local_groups_contract.cpp), so under Wine
the group always counts as present and the action changes nothing and logs
nothing. Renaming an older group with its members and creating a new one are
covered on the simulator (tests/unit/web_admin_group_test.cpp)."""

import unittest

from context import deliverable, package_path, wine
from winemsi import Package


class WebAdminGroup(unittest.TestCase):
    def test_group_present_under_wine_nothing_to_do(self):
        package = (Package("Web admin group")
                   .binary("Heliomark", deliverable("Heliomark.dll"))
                   .action("CreateWebAdminGroup", Package.DLL, "Heliomark", "CreateWebAdminGroup")
                   .build(package_path("web_admin_group.msi")))
        run = wine.msiexec(package)
        self.assertEqual(run.exit_low8, 0)
        self.assertEqual(run.action_results("CreateWebAdminGroup"), [1])
        self.assertEqual(run.lines_starting("CreateWebAdminGroup: ("), [])


if __name__ == "__main__":
    unittest.main()
