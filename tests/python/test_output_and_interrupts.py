"""What the module prints reaches Python's own streams, long calls stop on Ctrl-C, and other
Python threads run while the core works."""
import contextlib
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import zolt

RECIPE = """system:
  density: 0.5
  cell_shape: [14, 14, 14]
  seed: 5
components:
  - name: SOL
    role: molecule
    input: {smiles: O}
    count: 6
  - name: PE
    role: polymer
    input: {smiles: "*CC*"}
    polymer_params: {degree: 3, n_chains: 1}
"""

# A water box large enough that every call below runs for many seconds on its own.
BIG_BUILDER = "zolt.Builder(box_size=[60.0, 60.0, 60.0], seed=3)"

# name: (set-up, the long call, the check that the object is as before, printed as "same")
INTERRUPTED = {
    "System.relax": (
        f"b = {BIG_BUILDER}\nb.add_molecule_smiles('SOL', 6000, 'O')\ns = b.build()\nbefore = s.get_positions()",
        "s.relax(steps=10**7, threshold=0.0, verbose=False)",
        "(s.get_positions() == before).all()",
    ),
    "Builder.relax": (
        f"b = {BIG_BUILDER}\nb.add_molecule_smiles('SOL', 6000, 'O')\nb.build()\n"
        "before = b.get_system().get_positions()",
        "b.relax(steps=10**7, threshold=0.0, verbose=False)",
        "(b.get_system().get_positions() == before).all()",
    ),
    "Builder.build": (
        "b = zolt.Builder(packing='grow', density=0.3, seed=3)\nb.add_polymer('PE', 300, 300, smiles='*CC*')",
        "b.build()",
        "repr(b).endswith('not built>')",
    ),
    "compute_rdf": (
        "import ase, numpy as np\nrng = np.random.default_rng(1)\n"
        "frame = ase.Atoms('Ar5000', positions=rng.uniform(0, 40, (5000, 3)), cell=[40, 40, 40], pbc=True)\n"
        "frames = [frame] * 200",
        "zolt.compute_rdf(frames, 'element Ar with element Ar', r_max=19.0, n_bins=50)",
        "len(frames) == 200",
    ),
}


def _interrupt(setup, call, check, tmp_path):
    """Runs the call in a child process, sends SIGINT a second into it; returns the line that
    ended the call, what followed, the child's standard error and the seconds the stop took."""
    script = textwrap.dedent(
        """\
        import signal, sys, time, zolt
        # A shell that starts this in the background hands down SIGINT ignored; Ctrl-C is what
        # the test is about, so it gets Python's usual handler back.
        signal.signal(signal.SIGINT, signal.default_int_handler)
        {setup}
        print("ready", flush=True)
        try:
            {call}
        except KeyboardInterrupt:
            print("interrupted", flush=True)
            print("same" if {check} else "changed", flush=True)
        else:
            print("finished", flush=True)
        """
    ).format(setup=setup, call=call, check=check)
    err_path = tmp_path / "stderr.txt"
    with open(err_path, "w") as err:
        child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=err, text=True)
        try:
            line = child.stdout.readline()
            while line not in ("ready\n", ""):  # lines the set-up prints
                line = child.stdout.readline()
            assert line == "ready\n", err_path.read_text()
            time.sleep(1.0)
            os.kill(child.pid, signal.SIGINT)
            sent = time.monotonic()
            line = child.stdout.readline()
            while line not in ("interrupted\n", "finished\n", ""):  # lines the work prints
                line = child.stdout.readline()
            waited = time.monotonic() - sent
            child.wait(timeout=120)
            rest = child.stdout.read()
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
    return line, rest, err_path.read_text(), waited


@pytest.mark.parametrize("name", sorted(INTERRUPTED))
def test_ctrl_c_stops_long_work_and_leaves_the_object_as_it_was(name, tmp_path):
    first, rest, err, waited = _interrupt(*INTERRUPTED[name], tmp_path)
    assert (first, rest) == ("interrupted\n", "same\n"), err
    # The work itself runs for far longer than this; a stop at the next coarse step is quick.
    assert waited < 5.0


def _scrub_times(text):
    """Durations differ from run to run, and so does the padding of their right-aligned column;
    everything else must match."""
    text = re.sub(r"[ \t]*\d+(\.\d+)?\s*(ns|µs|us|ms|s)\b", " <time>", text)
    return re.sub(r"Threads: \d+", "Threads: <n>", text)


def test_redirect_stdout_captures_the_build_lines_as_the_command_prints_them(tmp_path):
    recipe = tmp_path / "recipe.yaml"
    recipe.write_text(RECIPE)
    captured = io.StringIO()
    with contextlib.redirect_stdout(captured):
        print("before")
        zolt.run_build_cli(["zolt-build", "-r", str(recipe), "-t", "2"])
        print("after")
    text = captured.getvalue()
    assert text.startswith("before\n") and text.endswith("System built successfully.\n  Atoms: 38\n  Bonds: 31\nafter\n")

    command = shutil.which("zolt-build", path=os.path.dirname(sys.executable))
    assert command is not None
    printed = subprocess.run([command, "-r", str(recipe), "-t", "2"], capture_output=True, text=True, check=True).stdout
    assert _scrub_times(text) == _scrub_times("before\n" + printed + "after\n")


def test_redirect_stdout_captures_a_relaxation_report_in_order(data_dir):
    code = textwrap.dedent(
        f"""\
        import zolt
        m = zolt.Molecule.from_file({str(data_dir / "ethyl_acetate.mol2")!r})
        print("start")
        m.relax(steps=30, verbose=True, num_threads=1)
        print("end")
        """
    )
    printed = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    captured = io.StringIO()
    with contextlib.redirect_stdout(captured):
        exec(code, {})
    text = captured.getvalue()
    assert "=== Optimization Finished ===" in text and text.startswith("start\n") and text.endswith("end\n")
    assert _scrub_times(text) == _scrub_times(printed)


def test_other_threads_run_while_a_relaxation_runs():
    b = zolt.Builder(box_size=[30.0, 30.0, 30.0], seed=2)
    b.add_molecule_smiles("SOL", 800, "O")
    system = b.build()
    counter = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counter[0] += 1

    worker = threading.Thread(target=count)
    worker.start()
    try:
        time.sleep(0.1)
        start = counter[0]
        system.relax(steps=200, threshold=0.0, verbose=False)
        during = counter[0] - start
    finally:
        stop.set()
        worker.join()
    # With the interpreter lock held through the call the counter would not move at all.
    assert during > 10_000
