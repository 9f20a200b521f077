"""GAFF2 cells as users meet them: built and relaxed in GAFF2, exported to LAMMPS, which must
compute our terms and forces and run the production input."""
import os
import sys

import numpy as np
import pytest

import zolt
from gaff2_mixture import gaff2_mixture_builder
from lammps_runtime import evaluate_exported, new_lammps

CUTOFF = 8.0


@pytest.fixture(autouse=True)
def ambertools_on_path(monkeypatch, tmp_path):
    monkeypatch.setenv("PATH", os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", ""))
    monkeypatch.setenv("ZOLT_CACHE_DIR", str(tmp_path / "cache"))


@pytest.fixture(scope="module")
def mixture():
    """An ester, toluene (planar centres with impropers), TIP3P water and NaCl, relaxed in GAFF2."""
    os.environ["PATH"] = os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", "")
    b = gaff2_mixture_builder(21.0, {"EST": 4, "TOL": 3, "WAT": 12, "NA": 2, "CL": 2})
    before, _ = b.get_system().compute_energy(cutoff=CUTOFF)
    b.relax(steps=300, cutoff=CUTOFF)
    system = b.get_system()
    after, _ = system.compute_energy(cutoff=CUTOFF)
    return system, before, after


def test_relaxation_minimises_in_gaff2(mixture):
    system, before, after = mixture
    assert system.force_field == "gaff2"
    assert after["total"] < before["total"]
    assert after["out_of_plane"] > 0.0  # impropers of the ester and the rings
    assert sum(system.get_charges()) == pytest.approx(0.0, abs=1e-10)


def test_lammps_computes_our_terms_and_forces(mixture, tmp_path):
    system = mixture[0]
    ours, our_forces = system.compute_energy(cutoff=CUTOFF)
    system.to_lammps(str(tmp_path / "cell.data"), cutoff=CUTOFF)
    theirs, forces, _ = evaluate_exported(tmp_path / "cell.data")
    rel = 1e-6
    assert theirs["ebond"] == pytest.approx(ours["bond"], rel=rel)
    assert theirs["eangle"] == pytest.approx(ours["angle"], rel=rel)
    assert theirs["edihed"] + theirs["eimp"] == pytest.approx(ours["torsion"], rel=rel)
    assert theirs["eimp"] == pytest.approx(ours["out_of_plane"], rel=rel)
    assert theirs["evdwl"] == pytest.approx(ours["vdw"], rel=rel)
    assert theirs["ecoul"] == pytest.approx(ours["coulomb"], rel=rel)
    np.testing.assert_allclose(forces, our_forces, atol=1e-5, rtol=0)  # a cubic cell: no rotation

    init = (tmp_path / "cell.in.init").read_text()
    assert "special_bonds lj 0.0 0.0 0.5 coul 0.0 0.0 0.8333333333333334\n" in init
    assert "improper_style cvff\n" in init
    production = (tmp_path / "cell.in.production").read_text()
    for line in ("pair_style lj/cut/coul/long ${rc}\n", "pair_modify mix arithmetic tail ${tail}\n",
                 "kspace_style pppm 1.0e-5\n"):
        assert line in production
    assert "fix rigid_water water shake" in production


def test_production_input_runs_with_pppm_and_shake_and_continues(mixture, tmp_path, monkeypatch):
    system = mixture[0]
    system.to_lammps(str(tmp_path / "cell.data"), cutoff=CUTOFF)
    monkeypatch.chdir(tmp_path)
    lmp = new_lammps("-var", "steps", "20", "-var", "rc", "9.0")
    lmp.file("cell.in")
    steps = lmp.get_thermo("step")
    terms = ("temp", "ebond", "eangle", "edihed", "eimp", "evdwl")
    end = {k: lmp.get_thermo(k) for k in terms}
    lmp.close()
    assert steps == 20
    assert 0.0 < end["temp"] < 2000.0 and end["eimp"] > 0.0
    # Its own data file (water already without H-H bonds) reads back through the same includes.
    again = new_lammps("-var", "data", "cell.final.data", "-var", "velocities", "keep", "-var", "minimize", "0",
                       "-var", "steps", "0", "-var", "rc", "9.0")
    again.file("cell.in")
    assert again.get_natoms() == system.n_atoms
    for key in terms:
        assert again.get_thermo(key) == pytest.approx(end[key], rel=1e-7), key
    again.command("run 10")
    again.close()


def test_tail_correction_adds_the_analytic_lennard_jones_tail(mixture, tmp_path, monkeypatch):
    """`-var tail yes` adds to the energy the integral of the mixed Lennard-Jones pairs beyond the
    cutoff at uniform density: sum over type pairs of 8 pi N_i N_j eps s^6 (s^6 - 3 rc^6) / (9 rc^9 V)."""
    import re

    mixture[0].to_lammps(str(tmp_path / "cell.data"), cutoff=CUTOFF)
    monkeypatch.chdir(tmp_path)
    styles = (tmp_path / "cell.in").read_text().split("# ---- run section")[0]
    (tmp_path / "styles.in").write_text(styles + "thermo_style custom step evdwl vol\nrun 0\n")
    evdwl = {}
    for tail in ("no", "yes"):
        lmp = new_lammps("-var", "tail", tail, "-var", "rc", "9.0")
        lmp.file("styles.in")
        evdwl[tail], volume = lmp.get_thermo("evdwl"), lmp.get_thermo("vol")
        types = np.array(lmp.gather_atoms("type", 0, 1)[: lmp.get_natoms()])
        lmp.close()
    production = (tmp_path / "cell.in.production").read_text()
    coefficients = {int(t): (float(e), float(s)) for t, e, s in
                    re.findall(r"^pair_coeff (\d+) \d+ (\S+) (\S+) #", production, re.M)}
    rc, expected = 9.0, 0.0
    for i, (ei, si) in coefficients.items():
        for j, (ej, sj) in coefficients.items():
            eps, s6 = np.sqrt(ei * ej), ((si + sj) / 2) ** 6
            expected += 8 * np.pi * np.sum(types == i) * np.sum(types == j) * eps * s6 * (s6 - 3 * rc**6) / (9 * rc**9)
    assert expected / volume < -0.5  # kcal/mol: not negligible in this cell
    assert evdwl["yes"] - evdwl["no"] == pytest.approx(expected / volume, rel=1e-9)


def test_polymer_chains_are_neutral_with_repeating_middle_units():
    b = zolt.Builder(box_size=[40.0, 40.0, 40.0], force_field="gaff2", charges="gasteiger", seed=5, packing="grow")
    b.add_polymer("PE", 2, 10, smiles="*CC*")
    s = b.build()
    q, elements = np.array(s.get_charges()), s.get_elements()
    half = s.n_atoms // 2  # two chains of 62 atoms, one after the other
    for chain in (range(half), range(half, s.n_atoms)):
        assert abs(q[list(chain)].sum()) < 1e-10
        carbons = [q[i] for i in chain if elements[i] == "C"]
        # Away from the ends every CH2 is alike: the charges repeat along the chain.
        middle = carbons[6:-6]
        assert len(middle) == 8 and max(middle) - min(middle) < 1e-12
        assert abs(carbons[-1] - middle[0]) > 1e-3  # a chain end differs


def test_unknown_choices_are_refused():
    with pytest.raises(ValueError, match="unknown force field 'charmm' \\(expected uff or gaff2\\)"):
        zolt.Builder(force_field="charmm")
    with pytest.raises(ValueError, match="unknown charge method 'resp'"):
        zolt.Builder(force_field="gaff2", charges="resp")
    with pytest.raises(ValueError, match="unknown water model 'tip5p'"):
        zolt.Builder(force_field="gaff2", water_model="tip5p")
    with pytest.raises(ValueError, match="water model 'opc' is not supported: it is a four-site model .*; use tip3p or spce"):
        zolt.Builder(force_field="gaff2", water_model="opc")
