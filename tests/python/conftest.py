# Shared by the module's tests: ondrel-sim of the same build, run as a program.
import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def ondrel_sim():
    path = os.environ.get("ONDREL_SIM")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("ONDREL_SIM must name the built ondrel-sim (CTest sets it)")

    def call(*args, cwd=None):
        return subprocess.run([path, *args], capture_output=True, text=True, cwd=cwd)

    return call


def read_columns(path):
    """The two columns of an exported data file, as the texts it holds."""
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts:
                rows.append((parts[0], parts[1]))
    return rows


def printed(x):
    """A number as the export prints it: 15 significant digits, rounded once."""
    return float(f"{x:.14e}")
