"""Sets of files written together (the LAMMPS and the GROMACS hand-off) under SIGKILL: whatever
moment a writer is killed at, the set it was rewriting is complete (old or new) or mixed in a way
that LAMMPS and grompp refuse; and what a killed writer left behind goes with the next write."""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

import pytest

import zolt

LAMMPS_FILES = ("cell.data", "cell.in.init", "cell.in.settings", "cell.in.production", "cell.in")
GROMACS_FILES = ("cell.top", "cell.gro", "cell.nvt.mdp", "cell.npt.mdp")


def _uff_cells():
    """Two versions of one small UFF cell that differ in every file but cell.in."""
    import ase

    atoms = ase.Atoms("CO", positions=[[0, 0, 0], [1.2, 0, 0]], cell=[14, 14, 14], pbc=True)
    moved = atoms.copy()
    moved.positions[1, 0] = 1.3
    return zolt.from_ase(atoms), zolt.from_ase(moved)


def _gaff2_cells():
    """Two versions of a GAFF2 cell of water and NaCl (typed without antechamber), wide enough
    for GROMACS's 1 nm cutoff."""

    def build(seed):
        builder = zolt.Builder(box_size=[24.0, 24.0, 24.0], force_field="gaff2", charges="gasteiger", seed=seed)
        builder.add_molecule_smiles("WAT", 6, smiles="O")
        builder.add_molecule_smiles("NA", 1, smiles="[Na+]")
        builder.add_molecule_smiles("CL", 1, smiles="[Cl-]")
        return builder.build()

    return build(3), build(4)


def _lammps_sets(folder):
    """The set each LAMMPS file carries, and the one cell.in expects of the others."""
    read = lambda name: (folder / name).read_text()  # noqa: E731
    carried = {"cell.data": read("cell.data").split(" ", 1)[0]}
    for name in ("cell.in.init", "cell.in.settings", "cell.in.production"):
        carried[name] = re.search(r"^variable zolt_set string (\S+)", read(name), re.M).group(1)
    expected = re.search(r'^if "\$\{zolt_set\} != (\S+)"', read("cell.in"), re.M).group(1)
    return carried, expected


def _gromacs_sets(folder):
    """The set each GROMACS file carries, as grompp sees it: the .mdp files' define, the .gro
    title; and the set cell.top checks the .mdp files against."""
    read = lambda name: (folder / name).read_text()  # noqa: E731
    carried = {"cell.gro": read("cell.gro").splitlines()[0].rsplit(", ", 1)[1]}
    for name in ("cell.nvt.mdp", "cell.npt.mdp"):
        carried[name] = re.search(r"^define\s*= -DZOLT_SET -D(\S+)$", read(name), re.M).group(1)
    expected = re.search(r"^#ifndef (\S+)$", read("cell.top"), re.M).group(1)
    return carried, expected


def _lammps_refuses(carried, expected):
    """cell.in stops at the first file whose set is not its own."""
    return any(s != expected for s in carried.values())


def _grompp_refuses(carried, expected):
    """grompp of each stage (with cell.gro) stops when the stage's .mdp is not of the
    topology's set: the .gro file is not checked by grompp, so a .gro of another set must come
    with .mdp files of another set too."""
    stages_refused = all(carried[mdp] != expected for mdp in ("cell.nvt.mdp", "cell.npt.mdp"))
    some_stage_refused = any(carried[mdp] != expected for mdp in ("cell.nvt.mdp", "cell.npt.mdp"))
    return stages_refused if carried["cell.gro"] != expected else some_stage_refused


FORMATS = {
    "lammps": (_uff_cells, "cell.data", LAMMPS_FILES, _lammps_sets, _lammps_refuses),
    "gromacs": (_gaff2_cells, "cell.top", GROMACS_FILES, _gromacs_sets, _grompp_refuses),
}


# A writer: makes the two versions of a cell, says so, then rewrites the set from each in turn
# until it is killed.
WRITER = """
import sys
sys.path.insert(0, {here!r})
from test_interrupted_writes import {make}
cells = {make}()
print("ready", flush=True)
while True:
    for cell in cells:
        cell.to_file({path!r})
"""


def _wait_for_renames(folder, spins):
    """Returns `spins` looks at the folder after a file kept aside by the writer appears (5 s at
    most); those that earlier writers left do not count."""
    kept = lambda: {n for n in os.listdir(folder) if n.startswith(".zolt-keep-")}  # noqa: E731
    old = kept()
    end = time.monotonic() + 5.0
    while not kept() - old and time.monotonic() < end:
        pass
    for _ in range(spins):
        kept()


@pytest.mark.parametrize("fmt", sorted(FORMATS))
def test_a_set_killed_midway_is_whole_or_refused(fmt, tmp_path):
    make_cells, name, files, sets_of, refused = FORMATS[fmt]
    path = str(tmp_path / name)
    whole = set()
    for cell in make_cells():  # the set of each version, written whole
        cell.to_file(path)
        carried, expected = sets_of(tmp_path)
        assert set(carried.values()) == {expected}
        whole.add(expected)
    assert len(whole) == 2

    writer = WRITER.format(here=os.path.dirname(__file__), make=make_cells.__name__, path=path)
    rng = random.Random(7)
    mixed = kills = 0
    while kills < 12 or (mixed < 2 and kills < 60):
        child = subprocess.Popen([sys.executable, "-c", writer], stdout=subprocess.PIPE, text=True)
        line = child.stdout.readline()
        while line not in ("ready\n", ""):  # what building the cells prints
            line = child.stdout.readline()
        assert line == "ready\n"
        # The renames take a small part of a write: the kill waits for them (a file kept aside,
        # ".zolt-keep-", appears as they begin) in most rounds, at a random point of a write in
        # the others.
        if kills % 3:
            _wait_for_renames(tmp_path, rng.randrange(200))
        else:
            time.sleep(rng.uniform(0.0, 0.1))  # a few writes of about 20 ms
        child.send_signal(signal.SIGKILL)
        child.wait()
        child.stdout.close()
        kills += 1
        carried, expected = sets_of(tmp_path)
        assert expected in whole
        if set(carried.values()) != {expected}:
            mixed += 1
            assert refused(carried, expected), (carried, expected)
    assert mixed > 0, f"no kill out of {kills} fell inside the renames"

    # The temporary files the killed writers left (held by nobody now) go with the next write.
    left = [p.name for p in tmp_path.iterdir() if p.name.startswith(".zolt-")]
    make_cells()[0].to_file(path)
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(files), left


def _mix(tmp_path, make_cells, name, foreign):
    """The set of the first cell in tmp_path/a with the file `foreign` taken from the second."""
    first, second = make_cells()
    for folder, cell in (("a", first), ("b", second)):
        (tmp_path / folder).mkdir()
        cell.to_file(str(tmp_path / folder / name))
    shutil.copy(tmp_path / "b" / foreign, tmp_path / "a" / foreign)
    return tmp_path / "a"


@pytest.mark.parametrize("foreign", ["cell.data", "cell.in.init", "cell.in.settings", "cell.in.production"])
def test_lammps_refuses_a_file_of_another_set(foreign, tmp_path):
    lmp = shutil.which("lmp")
    if lmp is None:
        pytest.skip("no lmp")
    folder = _mix(tmp_path, _uff_cells, "cell.data", foreign)
    carried, expected = _lammps_sets(folder)
    run = subprocess.run([lmp, "-nocite", "-log", "none", "-in", "cell.in", "-var", "steps", "0", "-var", "minimize", "0"],
                         cwd=folder, capture_output=True, text=True, timeout=120)
    assert run.returncode == 1, run.stdout + run.stderr
    assert (f"ERROR: {foreign} carries {carried[foreign]}, cell.in {expected}: they come from different writings of "
            "the cell. Write the cell again.") in run.stdout
    assert "Loop time" not in run.stdout  # stopped before any run


def test_grompp_refuses_an_mdp_file_of_another_set(tmp_path):
    if shutil.which("gmx") is None:
        pytest.skip("no gmx")
    folder = _mix(tmp_path, _gaff2_cells, "cell.top", "cell.nvt.mdp")
    stages = {}
    for stage in ("nvt", "npt"):
        run = subprocess.run(["gmx", "-quiet", "grompp", "-f", f"cell.{stage}.mdp", "-c", "cell.gro", "-p", "cell.top",
                              "-o", f"{stage}.tpr", "-maxwarn", "0"], cwd=folder, capture_output=True, text=True)
        stages[stage] = (run.returncode, run.stdout + run.stderr)
    assert stages["npt"][0] == 0, stages["npt"][1]  # the stage whose files are of one set
    assert stages["nvt"][0] != 0
    assert "#error The .mdp file is not of the set of cell.top" in stages["nvt"][1]
