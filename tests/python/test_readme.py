# The README's Python example, run as the README shows it (without matplotlib: printed).
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = "docs/examples/working_curve.py"


def readme_output():
    lines = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read().splitlines()
    start = lines.index(f"$ python3 {SCRIPT}") + 1
    end = lines.index("```", start)
    return lines[start:end]


def test_working_curve_example_prints_what_the_readme_shows(tmp_path):
    # matplotlib left out, so that the example prints its curve wherever it runs.
    code = f"import sys, runpy; sys.modules['matplotlib'] = None; runpy.run_path({SCRIPT!r}, run_name='__main__')"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, cwd=ROOT)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == readme_output()
