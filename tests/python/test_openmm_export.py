"""System.to_openmm checked against OpenMM itself: each force group must give our energy term and
the forces ours, for UFF (custom forces) and GAFF2 (OpenMM's standard forces), and the result
must run molecular dynamics."""
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import zolt
from gaff2_mixture import gaff2_mixture_builder
from uff_reference import CUTOFF, coulomb_energy_difference, comparison_cells, reaction_shift

openmm = pytest.importorskip("openmm")
from openmm import unit  # noqa: E402

KCAL = unit.kilocalorie_per_mole
GROUPS = ("bond", "angle", "torsion", "out_of_plane", "vdw", "coulomb")


def evaluate(cell):
    """Energy of each force group (named as our terms, kcal/mol) and the forces (kcal/mol/Å) of
    an OpenMM cell, on the Reference platform."""
    context = openmm.Context(cell.system, openmm.VerletIntegrator(0.001), openmm.Platform.getPlatformByName("Reference"))
    context.setPositions(cell.positions)
    energies = {name: context.getState(getEnergy=True, groups={group}).getPotentialEnergy().value_in_unit(KCAL)
                for group, name in enumerate(GROUPS)}
    forces = context.getState(getForces=True).getForces(asNumpy=True).value_in_unit(KCAL / unit.angstrom)
    return energies, forces


def frame_rotation(system, terms):
    """The rotation that takes the system's frame into the engine frame of `terms`."""
    return np.asarray(terms["box"]).T @ np.linalg.inv(np.array(system.cell).T)


@pytest.fixture(scope="module")
def uff_cells(tmp_path_factory):
    return comparison_cells(tmp_path_factory.mktemp("skew"))


@pytest.mark.parametrize("name", ["molecule", "two_component", "triclinic"])
def test_uff_force_groups_equal_our_terms(uff_cells, name):
    system = uff_cells[name]
    ours, our_forces = system.compute_energy(cutoff=CUTOFF)
    cell = system.to_openmm()  # UFF: the exact non-bonded forms at our default cutoff
    theirs, forces = evaluate(cell)

    rel = 1e-5
    for term in ("bond", "angle", "vdw"):
        assert theirs[term] == pytest.approx(ours[term], rel=rel)
    assert theirs["torsion"] + theirs["out_of_plane"] == pytest.approx(ours["torsion"], rel=rel)
    assert theirs["out_of_plane"] == pytest.approx(ours["out_of_plane"], rel=rel, abs=1e-9)
    assert (ours["out_of_plane"] > 0.0) == (name != "two_component")  # sp2 centres in two of the cells
    assert ours["coulomb"] != 0.0
    assert theirs["coulomb"] - ours["coulomb"] == pytest.approx(coulomb_energy_difference(system), rel=1e-5, abs=1e-6)

    # OpenMM's out-of-plane forces are the exact gradient; the difference from ours is known.
    terms = system.get_force_field_terms(cutoff=CUTOFF)
    forces = forces + reaction_shift(terms["positions"], terms["plane_restraints"])
    rotation = frame_rotation(system, terms)
    np.testing.assert_allclose(rotation @ rotation.T, np.eye(3), atol=1e-12)
    np.testing.assert_allclose(forces @ rotation, our_forces, atol=1e-4, rtol=0)
    assert np.abs(our_forces).max() < 500.0  # no clamp of ours is near


def test_topology_positions_and_box(uff_cells):
    system = uff_cells["two_component"]
    cell = system.to_openmm()
    assert cell._fields == ("topology", "system", "positions")
    topology, omm_system, positions = cell
    assert topology.getNumAtoms() == omm_system.getNumParticles() == len(positions) == system.n_atoms
    assert topology.getNumBonds() == len(system.get_bonds())
    assert topology.getNumChains() == topology.getNumResidues() == 2 + 12 + 2 + 2
    assert [a.element.symbol for a in topology.atoms()] == system.get_elements()
    assert sorted({r.name for r in topology.residues()}) == ["ACN", "CL", "NA", "PE"]
    box = np.array(topology.getPeriodicBoxVectors().value_in_unit(unit.angstrom))
    np.testing.assert_allclose(box, np.array(system.cell), atol=1e-9)
    np.testing.assert_allclose(
        np.array(omm_system.getDefaultPeriodicBoxVectors()[0].value_in_unit(unit.angstrom)), box[0], atol=1e-9)
    # Positions are whole molecules: every bond shorter than 2 Å without a minimum image.
    xyz = positions.value_in_unit(unit.angstrom)
    for i, j, _ in system.get_bonds():
        assert np.linalg.norm(np.array(xyz[i]) - np.array(xyz[j])) < 2.0
    assert omm_system.getParticleMass(0).value_in_unit(unit.dalton) > 1.0


def test_triclinic_cell_is_reduced_for_openmm(uff_cells):
    vectors = np.array(uff_cells["triclinic"].to_openmm().topology.getPeriodicBoxVectors().value_in_unit(unit.nanometer))
    a, b, c = vectors
    assert a[1] == a[2] == b[2] == 0.0
    assert abs(b[0]) <= 0.5 * a[0] and abs(c[0]) <= 0.5 * a[0] and abs(c[1]) <= 0.5 * b[1]


def test_uff_langevin_run_keeps_temperature(uff_cells):
    topology, system, positions = uff_cells["two_component"].to_openmm()
    integrator = openmm.LangevinMiddleIntegrator(300 * unit.kelvin, 5 / unit.picosecond, 0.5 * unit.femtosecond)
    simulation = openmm.app.Simulation(topology, system, integrator, openmm.Platform.getPlatformByName("CPU"))
    simulation.context.setPositions(positions)
    simulation.context.setVelocitiesToTemperature(300 * unit.kelvin, 7)
    simulation.step(200)
    state = simulation.context.getState(getEnergy=True)
    kinetic = state.getKineticEnergy().value_in_unit(unit.kilojoule_per_mole)
    dof = 3 * system.getNumParticles() - system.getNumConstraints()
    temperature = 2 * kinetic / (dof * unit.MOLAR_GAS_CONSTANT_R.value_in_unit(unit.kilojoule_per_mole / unit.kelvin))
    # From a minimum, equipartition takes about half the kinetic energy at once; no blow-up.
    assert 100.0 < temperature < 500.0
    assert np.isfinite(state.getPotentialEnergy().value_in_unit(KCAL))


@pytest.mark.parametrize("kwargs, message", [
    ({"nonbonded": "ewald"}, "nonbonded must be \"pme\" or \"exact\" (got 'ewald')"),
    ({"nonbonded": "pme"}, "nonbonded=\"pme\" needs Lorentz-Berthelot mixing, and the UFF model mixes geometrically"),
    ({"cutoff": 9.0}, "cutoff 9.0 Å is more than half the narrowest width of the cell (16 Å)"),
    ({"cutoff": -1.0}, "cutoff must be positive"),
])
def test_bad_arguments_raise_value_error(uff_cells, kwargs, message):
    with pytest.raises(ValueError) as error:
        uff_cells["molecule"].to_openmm(**kwargs)
    assert message in str(error.value)


def test_missing_openmm_says_how_to_install(uff_cells, monkeypatch):
    monkeypatch.setitem(sys.modules, "openmm", None)  # import openmm now raises ImportError
    with pytest.raises(ImportError, match=r"pip install openmm"):
        uff_cells["molecule"].to_openmm()


def _antechamber_folder():
    folder = os.path.dirname(sys.executable)
    return folder if shutil.which("antechamber", path=folder + os.pathsep + os.environ.get("PATH", "")) else None


@pytest.fixture(scope="module")
def gaff2_cells(tmp_path_factory):
    """An ester, toluene, TIP3P water and NaCl in GAFF2 (Gasteiger charges), relaxed, and the same
    atoms in a triclinic cell."""
    folder = _antechamber_folder()
    if folder is None:
        pytest.skip("AmberTools (antechamber) is not installed")
    mp = pytest.MonkeyPatch()
    mp.setenv("PATH", folder + os.pathsep + os.environ.get("PATH", ""))
    mp.setenv("ZOLT_CACHE_DIR", str(tmp_path_factory.mktemp("cache")))
    b = gaff2_mixture_builder(19.0, {"EST": 3, "TOL": 2, "WAT": 10, "NA": 2, "CL": 2})
    b.relax(steps=200, cutoff=CUTOFF, verbose=False)
    mixture = b.get_system()
    mp.undo()
    return {"mixture": mixture}


def test_gaff2_force_groups_equal_our_terms(gaff2_cells):
    system = gaff2_cells["mixture"]
    ours, our_forces = system.compute_energy(cutoff=CUTOFF)
    cell = system.to_openmm(nonbonded="exact", cutoff=CUTOFF, rigid_water=False)
    theirs, forces = evaluate(cell)
    rel = 1e-5
    for term in ("bond", "angle", "vdw", "coulomb", "out_of_plane"):
        assert theirs[term] == pytest.approx(ours[term], rel=rel), term
    assert theirs["torsion"] + theirs["out_of_plane"] == pytest.approx(ours["torsion"], rel=rel)
    assert ours["out_of_plane"] > 0.0 and ours["coulomb"] != 0.0
    # Standard forces for the bonded terms.
    names = {type(f).__name__ for f in cell.system.getForces()}
    assert {"HarmonicBondForce", "HarmonicAngleForce", "PeriodicTorsionForce"} <= names
    np.testing.assert_allclose(forces, our_forces, atol=1e-4, rtol=0)  # a cubic cell: no rotation


def test_gaff2_pme_keeps_bonded_terms_and_constrains_water(gaff2_cells):
    system = gaff2_cells["mixture"]
    exact, _ = evaluate(system.to_openmm(nonbonded="exact", cutoff=CUTOFF))
    cell = system.to_openmm(cutoff=CUTOFF)  # pme, rigid water
    pme, _ = evaluate(cell)
    for term in ("bond", "angle", "torsion", "out_of_plane"):
        assert pme[term] == pytest.approx(exact[term], rel=1e-9)
    assert pme["coulomb"] == 0.0  # the NonbondedForce sits in group 4
    forces = [f for f in cell.system.getForces() if isinstance(f, openmm.NonbondedForce)]
    assert len(forces) == 1 and forces[0].getNonbondedMethod() == openmm.NonbondedForce.PME
    assert cell.system.getNumConstraints() == 3 * 10  # O-H, O-H and H-H of each water
    # Without charges the NonbondedForce holds our Lennard-Jones term alone: truncated at the
    # cutoff, 1-2 and 1-3 pairs excluded, 1-4 pairs at half strength.
    ours, _ = system.compute_energy(cutoff=CUTOFF)
    nonbonded = forces[0]
    for k in range(nonbonded.getNumParticles()):
        _, sigma, epsilon = nonbonded.getParticleParameters(k)
        nonbonded.setParticleParameters(k, 0.0, sigma, epsilon)
    for k in range(nonbonded.getNumExceptions()):
        i, j, _, sigma, epsilon = nonbonded.getExceptionParameters(k)
        nonbonded.setExceptionParameters(k, i, j, 0.0, sigma, epsilon)
    lj_only, _ = evaluate(cell)
    assert lj_only["vdw"] == pytest.approx(ours["vdw"], rel=1e-5)


def test_gaff2_npt_run_holds_water_rigid(gaff2_cells):
    topology, system, positions = gaff2_cells["mixture"].to_openmm(cutoff=CUTOFF)
    system.addForce(openmm.MonteCarloBarostat(1 * unit.atmosphere, 300 * unit.kelvin, 5))
    integrator = openmm.LangevinMiddleIntegrator(300 * unit.kelvin, 1 / unit.picosecond, 2 * unit.femtosecond)
    simulation = openmm.app.Simulation(topology, system, integrator, openmm.Platform.getPlatformByName("CPU"))
    simulation.context.setPositions(positions)
    simulation.minimizeEnergy(maxIterations=50)
    simulation.step(50)
    xyz = simulation.context.getState(getPositions=True).getPositions(asNumpy=True).value_in_unit(unit.angstrom)
    for k in range(system.getNumConstraints()):
        i, j, length = system.getConstraintParameters(k)
        assert np.linalg.norm(xyz[i] - xyz[j]) == pytest.approx(length.value_in_unit(unit.angstrom), rel=1e-4)


def test_docs_npt_script_runs_a_recipe(gaff2_cells, tmp_path):
    """The NPT script of docs/openmm.md, saved as a file and run on a small GAFF2 recipe for a few
    steps (the page's own run of 10 ps is a benchmark)."""
    from markdown_pages import ROOT

    lines = (ROOT / "docs" / "openmm.md").read_text().splitlines()
    start = next(k for k, line in enumerate(lines) if line == "```python") + 1
    script = "\n".join(lines[start:lines.index("```", start)]) + "\n"
    assert "MonteCarloBarostat" in script and len(script.splitlines()) <= 22
    (tmp_path / "npt.py").write_text(script)
    (tmp_path / "small.yaml").write_text(
        "system:\n  density: 0.9\n  force_field: gaff2\n  charges: gasteiger\n  seed: 5\ncomponents:\n"
        "  - name: EST\n    role: molecule\n    input:\n      smiles: \"CC(=O)OCC\"\n    count: 40\n"
        "  - name: WAT\n    role: molecule\n    input:\n      smiles: \"O\"\n    count: 150\n")
    env = dict(os.environ, PATH=_antechamber_folder() + os.pathsep + os.environ.get("PATH", ""),
               ZOLT_CACHE_DIR=str(tmp_path / "cache"))
    done = subprocess.run([sys.executable, "npt.py", "small.yaml", "1000"], cwd=tmp_path, env=env,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr[-3000:]
    report = [line for line in done.stdout.splitlines() if line.startswith("1000,")]
    assert len(report) == 1
    temperature, density = map(float, report[0].split(",")[1:3])
    assert 250.0 < temperature < 600.0 and 0.5 < density < 1.5
    assert (tmp_path / "npt.dcd").stat().st_size > 0
