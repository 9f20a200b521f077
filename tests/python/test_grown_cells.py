"""Cells grown inside their box from Python and the command line: repeatable under a seed (on
any number of threads), free of close contacts, and relaxed (through the push-off stage) into sound geometry."""
import contextlib
import io
import os
import subprocess
import sys

import numpy as np
import pytest

import zolt


def minimum_image(cell, d):
    f = d @ np.linalg.inv(cell).T
    f -= np.round(f)
    return f @ cell.T


def grown_builder(seed):
    b = zolt.Builder(density=0.8, packing="grow", seed=seed)
    b.add_polymer("PE", 6, 10, smiles="*CC*")
    b.add_molecule_smiles("W", 20, smiles="O")
    return b


def build_quietly(b):
    with contextlib.redirect_stdout(io.StringIO()):
        return b.build()


def test_seed_repeats_a_grown_build_and_packing_is_checked():
    first = build_quietly(grown_builder(7))
    second = build_quietly(grown_builder(7))
    other = build_quietly(grown_builder(8))
    assert first.n_atoms == 6 * 62 + 60
    np.testing.assert_array_equal(first.get_positions(), second.get_positions())
    assert not np.array_equal(first.get_positions(), other.get_positions())
    with pytest.raises(ValueError, match="^packing must be 'grid' or 'grow' \\(got 'random'\\)$"):
        zolt.Builder(density=0.8, packing="random")
    with pytest.raises(TypeError):
        zolt.Builder(density=0.8, seed=1.5)


def test_grown_cell_relaxes_to_sound_bonds_and_contacts():
    cell = build_quietly(grown_builder(3))
    box = np.asarray(cell.cell)
    pos = cell.get_positions()
    bonds = np.array([(i, j) for i, j, _ in cell.get_bonds()])
    elements = np.array(cell.get_elements())
    heavy = np.flatnonzero(elements != "H")

    # Heavy atoms more than three bonds apart stay 2.0 Å apart, as the build promises.
    n = cell.n_atoms
    adjacency = np.zeros((n, n), dtype=bool)
    adjacency[bonds[:, 0], bonds[:, 1]] = adjacency[bonds[:, 1], bonds[:, 0]] = True
    reach = np.eye(n, dtype=bool)
    step = np.eye(n, dtype=bool)
    for _ in range(3):
        step = (step.astype(int) @ adjacency.astype(int)) > 0
        reach |= step
    d = np.linalg.norm(minimum_image(box, pos[heavy][:, None, :] - pos[heavy][None, :, :]), axis=-1)
    d[reach[np.ix_(heavy, heavy)]] = np.inf
    assert d.min() >= 2.0

    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        cell.relax(steps=300, verbose=False)
    lengths = np.linalg.norm(minimum_image(box, cell.get_positions()[bonds[:, 0]] - cell.get_positions()[bonds[:, 1]]), axis=1)
    assert 0.9 < lengths.min() and lengths.max() < 1.8


def test_command_line_seed_and_packing(tmp_path, capfd):
    recipe = tmp_path / "melt.yaml"
    recipe.write_text(
        "system: {density: 0.8}\n"
        "components:\n"
        "  - {name: PE, role: polymer, input: {smiles: '*CC*'}, polymer_params: {degree: 8, n_chains: 5}}\n"
    )
    outputs = []
    for k in range(2):
        target = tmp_path / f"cell{k}.mol2"
        zolt.run_build_cli(["zolt-build", "-r", str(recipe), "-o", str(target), "--packing", "grow", "--seed", "12"])
        printed = capfd.readouterr().out
        outputs.append(target.read_text())
        assert "  Packing: grow\n  Seed: 12\n" in printed
        assert "Closest non-bonded heavy-atom pair: " in printed
    assert outputs[0] == outputs[1]


def test_seed_gives_the_same_cell_on_one_and_two_threads(tmp_path):
    # A long slab: its chains grow in several blocks along x at once when threads allow.
    recipe = tmp_path / "slab.yaml"
    recipe.write_text(
        "system: {density: 0.85, cell_shape: [72, 18, 18], packing: grow, seed: 5}\n"
        "components:\n"
        "  - {name: PE, role: polymer, input: {smiles: '*CC*'}, polymer_params: {degree: 30, n_chains: 14}}\n"
    )
    cells = []
    for threads in ("1", "2"):
        target = tmp_path / f"slab{threads}.mol2"
        code = f"import zolt; zolt.run_build_cli(['zolt-build', '-r', {str(recipe)!r}, '-o', {str(target)!r}])"
        env = dict(os.environ, ZOLT_NUM_THREADS=threads)
        done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        assert f"Threads: {threads}\n" in done.stdout
        assert "pairs under 2.0 A: 0\n" in done.stdout
        cells.append(target.read_text())
    assert cells[0] == cells[1]
