"""What every end-to-end test shares: the build folders, the deliverables and
the one Wine of the run. Importing this module does nothing else: a runner
calls setup() once, before it loads the tests (run.py starts Wine)."""

import os

from winemsi import ROOT, Wine

BUILD = os.path.join(ROOT, "build")
OUT = os.path.join(ROOT, "out")
PACKAGES = os.path.join(BUILD, "e2e-packages")

wine = Wine()


def setup(build=None, out=None):
    """Sets the harness up for a build folder and a deliverables folder
    (default: $E2E_BUILD and $E2E_OUT, else build/ and out/ of the
    repository): the packages' folder and the Wine prefix under the build."""
    global BUILD, OUT, PACKAGES
    BUILD = os.path.abspath(build or os.environ.get("E2E_BUILD") or os.path.join(ROOT, "build"))
    OUT = os.path.abspath(out or os.environ.get("E2E_OUT") or os.path.join(ROOT, "out"))
    PACKAGES = os.path.join(BUILD, "e2e-packages")
    os.makedirs(PACKAGES, exist_ok=True)
    wine.configure(os.path.join(BUILD, "wineprefix"), tools=os.path.join(BUILD, "win64", "tests", "e2e"))


def deliverable(name):
    """A deliverable of the x86_64 build, the one that runs under Wine."""
    path = os.path.join(OUT, "x86_64", name)
    if not os.path.exists(path):
        raise FileNotFoundError(f"{path} was not built")
    return path


def test_binary(relative):
    """A Windows program or library of the tests' own, from the x86_64 build."""
    path = os.path.join(BUILD, "win64", "tests", "e2e", relative)
    if not os.path.exists(path):
        raise FileNotFoundError(f"{path} was not built")
    return path


def package_path(name):
    return os.path.join(PACKAGES, name)
