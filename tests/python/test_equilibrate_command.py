"""zolt-equilibrate as users run it (python -m zolt_equilibrate, the entry point's module): a recipe
with an equilibrate: section, the command line overriding it, the files it writes, its exit
status, and Ctrl-C keeping a checkpoint that the same command continues from."""
import os
import signal
import subprocess
import sys

import numpy as np
import pytest

import zolt
from zolt_equilibrate.table import Table

pytest.importorskip("openmm")

RECIPE = """system:
  density: 0.45
  temperature: 250
  seed: 4
  force_field: gaff2
  charges: gasteiger
components:
  - name: ETH
    role: molecule
    input:
      smiles: "CC"
    count: 40
equilibrate:
  protocol: melt
  hot_time: 0.1
  anneal_time: 0.1
  minimise_steps: 20
{extra}"""
SHORT = ["--record-interval", "0.02", "--check-interval", "0.1", "--cutoff", "7", "--threads", "1"]


@pytest.fixture(autouse=True)
def typing_cache(tmp_path_factory, monkeypatch):
    """One GAFF2 typing cache for the module's commands; antechamber on PATH."""
    monkeypatch.setenv("ZOLT_CACHE_DIR", str(tmp_path_factory.getbasetemp() / "equilibrate-command-cache"))
    monkeypatch.setenv("PATH", os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", ""))


def command(*args, cwd, **kwargs):
    return subprocess.run([sys.executable, "-m", "zolt_equilibrate", *args], cwd=cwd, capture_output=True, text=True,
                          **kwargs)


def test_recipe_section_and_options_give_the_run(tmp_path):
    (tmp_path / "ethane.yaml").write_text(RECIPE.format(extra="  max_time: 0.5\n"))
    done = command("ethane.yaml", "-o", "ethane.gro", "--plot", "ethane.png", *SHORT, cwd=tmp_path)
    assert done.returncode == 3, done.stderr  # finished, not converged
    out = done.stdout
    assert "stage 2/4 NVT 400 K, 0.1 ps" in out  # melt from the recipe: T + 150 K at the recipe's 250 K
    assert "stage 3/4 NPT 400 -> 250 K, 1 atm, 0.1 ps" in out
    assert "not converged" in out and "ns/day" in out
    table = Table.read(str(tmp_path / "ethane.series.dat")).columns
    assert table["time"][-1] == pytest.approx(0.5)  # the recipe's max_time
    assert list(np.unique(table["stage"])) == [1, 2, 3]
    # The .gro holds the final box: its density is the last record's.
    with open(tmp_path / "ethane.gro") as handle:
        box = [float(v) * 10.0 for v in handle.read().splitlines()[-1].split()]
    mass = 40 * (2 * 12.011 + 6 * 1.008)
    assert mass * 1.66053906660 / np.prod(box) == pytest.approx(table["density"][-1], rel=2e-3)
    assert (tmp_path / "ethane.png").stat().st_size > 10_000
    assert (tmp_path / "ethane.run" / "checkpoint.json").exists()

    # The command line wins over the recipe; the same folder with other settings is refused.
    again = command("ethane.yaml", "-o", "ethane.gro", "--protocol", "liquid", *SHORT, cwd=tmp_path)
    assert again.returncode == 1
    assert "other settings" in again.stderr and "--fresh" in again.stderr
    fresh = command("ethane.yaml", "-o", "ethane.gro", "--protocol", "liquid", "--nvt-time", "0.1", "--max-time",
                    "0.3", "--fresh", "-q", *SHORT, cwd=tmp_path)
    assert fresh.returncode == 3, fresh.stderr
    assert "stage 2/3" not in fresh.stdout  # quiet: only the summary
    assert list(np.unique(Table.read(str(tmp_path / "ethane.series.dat")).columns["stage"])) == [1, 2]


@pytest.mark.parametrize("extra, message", [
    ("  max_tme: 5\n", "equilibrate: unknown key `max_tme`"),
    ("  max_time: long\n", "equilibrate: `max_time` must be a number (got 'long')"),
    ("  engine: namd\n", "unknown engine 'namd'"),
])
def test_bad_recipe_section_is_named(tmp_path, extra, message):
    (tmp_path / "ethane.yaml").write_text(RECIPE.format(extra=extra))
    done = command("ethane.yaml", "-o", "out.gro", cwd=tmp_path)
    assert done.returncode == 1
    assert message in done.stderr and "Error:" in done.stderr
    assert not (tmp_path / "out.gro").exists()


def test_ctrl_c_keeps_the_checkpoint_and_the_same_command_continues(tmp_path):
    (tmp_path / "ethane.yaml").write_text(RECIPE.format(extra=""))
    args = ["ethane.yaml", "-o", "ethane.mol2", "--max-time", "1.0", *SHORT]
    # A shell's background job ignores SIGINT, and Python keeps an ignored SIGINT ignored: give the
    # command the terminal's default, as a user's Ctrl-C meets it.
    process = subprocess.Popen([sys.executable, "-m", "zolt_equilibrate", *args], cwd=tmp_path, text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    first = ""
    while "t = 0.3 ps" not in first:  # a few segments are checkpointed
        first = process.stdout.readline()
        assert first, process.stderr.read()
    process.send_signal(signal.SIGINT)
    _, err = process.communicate(timeout=120)
    assert process.returncode == 130
    assert "the same command continues" in err
    assert not (tmp_path / "ethane.mol2").exists()
    stopped_at = Table.read(str(tmp_path / "ethane.run" / "series.dat")).columns["time"][-1]
    assert stopped_at >= 0.3

    done = command(*args, cwd=tmp_path)
    # 0 when the density is judged converged within the 1 ps, 3 when it is not: either way it ran on.
    assert done.returncode in (0, 3), done.stderr
    assert f"continuing from the checkpoint in ethane.run at {stopped_at:g} ps" in done.stdout
    table = Table.read(str(tmp_path / "ethane.series.dat")).columns
    assert np.all(np.diff(table["time"]) > 0) and table["time"][-1] == pytest.approx(1.0)
    assert np.allclose(np.diff(table["time"]), 0.02)  # no record lost or repeated across the stop
    assert zolt.System.from_file(str(tmp_path / "ethane.mol2")).n_atoms == 320
