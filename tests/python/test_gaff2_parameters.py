"""GAFF2 parameter assignment checked against AmberTools' own: the same molecule built by tleap
(from antechamber's types and our charges, or tleap's own water and ion libraries), read by
OpenMM and evaluated on the same coordinates, term by term."""
import os
import shutil
import subprocess
import sys

import numpy as np
import openmm
import openmm.app as app
import pytest

import zolt

KCAL = 4.184  # kJ per kcal
# tleap turns degrees into radians with the factor 0.0174533 (pi/180 rounded), so the angles of
# its topology are 4.3e-7 larger, relatively, than the parameter files say. The reference terms
# below are computed with the angles tleap read, recovered by that factor.
TLEAP_DEGREE = 0.0174533
BIN = os.path.dirname(sys.executable)


def tool(name):
    found = shutil.which(name) or shutil.which(name, path=BIN)
    assert found, f"{name} is installed by scripts/setup.sh"
    return found


@pytest.fixture(autouse=True)
def ambertools_on_path(monkeypatch, tmp_path):
    monkeypatch.setenv("PATH", BIN + os.pathsep + os.environ.get("PATH", ""))
    monkeypatch.setenv("ZOLT_CACHE_DIR", str(tmp_path / "cache"))


def build(components):
    b = zolt.Builder(box_size=[40, 40, 40], force_field="gaff2", charges="gasteiger", seed=7)
    for name, smiles in components:
        b.add_molecule_smiles(name, 1, smiles=smiles)
    s = b.build()
    assert s.force_field == "gaff2"
    return s


def tleap_prmtop(tmp_path, system, library_residue=None):
    """tleap's topology of the system: from the typed MOL2 with the parameters our typing took
    from parmchk2, or from tleap's own residue library for water and ions."""
    leap = ["source leaprc.gaff2", "source leaprc.water.tip3p"]
    if library_residue is None:
        system.to_file(str(tmp_path / "mol.mol2"))
        # tleap wants a SUBSTRUCTURE record and no cell.
        text = (tmp_path / "mol.mol2").read_text().split("@<TRIPOS>CRYSIN")[0]
        (tmp_path / "mol.mol2").write_text(text + "@<TRIPOS>SUBSTRUCTURE\n1 MOL 1 TEMP 0 **** **** 0 ROOT\n")
        for k, text in enumerate(system.force_field_parameters):
            (tmp_path / f"mol{k}.frcmod").write_text(text)
            leap.append(f"loadamberparams mol{k}.frcmod")
        leap += ["m = loadmol2 mol.mol2"]
    else:
        lines = []
        for k, (element, pos) in enumerate(zip(system.get_elements(), system.get_positions())):
            name, residue = library_residue[k]
            lines.append("HETATM{:5d} {:<4s} {:3s} A{:4d}    {:8.3f}{:8.3f}{:8.3f}  1.00  0.00".format(  # noqa
                k + 1, name, residue, 1 if residue == "WAT" else k + 1, *pos))
        (tmp_path / "mol.pdb").write_text("\n".join(lines) + "\nEND\n")
        leap += ["m = loadpdb mol.pdb"]
    leap += ["saveamberparm m mol.prmtop mol.inpcrd", "quit"]
    (tmp_path / "leap.in").write_text("\n".join(leap) + "\n")
    run = subprocess.run([tool("tleap"), "-f", "leap.in"], cwd=tmp_path, capture_output=True, text=True)
    assert (tmp_path / "mol.prmtop").exists(), run.stdout[-3000:]
    return app.AmberPrmtopFile(str(tmp_path / "mol.prmtop"))


def dihedral(p, i, j, k, l):
    b1, b2, b3 = p[j] - p[i], p[k] - p[j], p[l] - p[k]
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    return np.arctan2(np.linalg.norm(b2) * np.dot(b1, n2), np.dot(n1, n2))


def reference_terms(prmtop, positions_angstrom):
    """Energies (kcal/mol) by term of tleap's topology, evaluated by OpenMM without cutoff."""
    omm = prmtop.createSystem(nonbondedMethod=app.NoCutoff, constraints=None, rigidWater=False)
    pos = positions_angstrom * 0.1
    bonded = set()
    for bond in prmtop.topology.bonds():
        bonded.add(frozenset((bond[0].index, bond[1].index)))
    terms = {}
    for g, force in enumerate(omm.getForces()):
        force.setForceGroup(g)
    nonbonded = next(f for f in omm.getForces() if isinstance(f, openmm.NonbondedForce))
    charges = [nonbonded.getParticleParameters(i)[0].value_in_unit(openmm.unit.elementary_charge)
               for i in range(omm.getNumParticles())]
    exceptions = []
    for k in range(nonbonded.getNumExceptions()):
        i, j, qq, sigma, eps = nonbonded.getExceptionParameters(k)
        exceptions.append((i, j, qq.value_in_unit(openmm.unit.elementary_charge ** 2)))
    # Lennard-Jones alone: every charge and charge product set to zero.
    for i in range(omm.getNumParticles()):
        _, sigma, eps = nonbonded.getParticleParameters(i)
        nonbonded.setParticleParameters(i, 0.0, sigma, eps)
    for k in range(nonbonded.getNumExceptions()):
        i, j, _, sigma, eps = nonbonded.getExceptionParameters(k)
        nonbonded.setExceptionParameters(k, i, j, 0.0, sigma, eps)
    context = openmm.Context(omm, openmm.VerletIntegrator(0.001), openmm.Platform.getPlatformByName("Reference"))
    context.setPositions(pos)

    def group_energy(kind):
        total = 0.0
        for g, force in enumerate(omm.getForces()):
            if isinstance(force, kind):
                state = context.getState(getEnergy=True, groups={g})
                total += state.getPotentialEnergy().value_in_unit(openmm.unit.kilojoule_per_mole) / KCAL
        return total

    terms["bond"] = group_energy(openmm.HarmonicBondForce)
    terms["vdw"] = group_energy(openmm.NonbondedForce)
    p = positions_angstrom
    angle = 0.0
    for force in omm.getForces():
        if isinstance(force, openmm.HarmonicAngleForce):
            for t in range(force.getNumAngles()):
                i, j, k, theta0, kk = force.getAngleParameters(t)
                theta0 = theta0.value_in_unit(openmm.unit.radian) / TLEAP_DEGREE * np.pi / 180
                u, v = p[i] - p[j], p[k] - p[j]
                theta = np.arctan2(np.linalg.norm(np.cross(u, v)), np.dot(u, v))
                angle += 0.5 * kk.value_in_unit(openmm.unit.kilojoule_per_mole / openmm.unit.radian ** 2) / KCAL * (
                    theta - theta0) ** 2
    terms["angle"] = angle
    # Propers and impropers (torsions whose atoms are not a chain of bonds).
    torsion = improper = 0.0
    for force in omm.getForces():
        if not isinstance(force, openmm.PeriodicTorsionForce):
            continue
        for t in range(force.getNumTorsions()):
            i, j, k, l, n, phase, kk = force.getTorsionParameters(t)
            phase = phase.value_in_unit(openmm.unit.radian) / TLEAP_DEGREE * np.pi / 180
            e = kk.value_in_unit(openmm.unit.kilojoule_per_mole) / KCAL * (1 + np.cos(n * dihedral(p, i, j, k, l) - phase))
            torsion += e
            if not {frozenset((i, j)), frozenset((j, k)), frozenset((k, l))} <= bonded:
                improper += e
    terms["torsion"] = torsion
    terms["out_of_plane"] = improper
    return terms, charges, exceptions


CASES = {
    "ethanol": ([("ETH", "CCO")], None),
    "toluene": ([("TOL", "Cc1ccccc1")], None),
    "ester": ([("EST", "CC(=O)OCC")], None),
    "amide": ([("AMD", "CC(=O)NC")], None),
    # Heteroaromatics, halogens, sulfur and phosphorus groups, nitro, nitriles, the carbonyl
    # families, amines and ammonium, carboxylate, conjugated and strained rings.
    "pyridine": ([("PYR", "c1ccncc1")], None),
    "thiophene": ([("THI", "c1ccsc1")], None),
    "imidazole": ([("IMI", "c1c[nH]cn1")], None),
    "furan": ([("FUR", "c1ccoc1")], None),
    "chlorobenzene": ([("CLB", "Clc1ccccc1")], None),
    "bromoethane": ([("BRE", "CCBr")], None),
    "trifluorotoluene": ([("TFT", "FC(F)(F)c1ccccc1")], None),
    "dimethyl sulfoxide": ([("DMS", "CS(C)=O")], None),
    "dimethyl sulfone": ([("DMN", "CS(C)(=O)=O")], None),
    "ethanethiol": ([("ETS", "CCS")], None),
    "trimethyl phosphate": ([("TMP", "COP(=O)(OC)OC")], None),
    "nitrobenzene": ([("NBZ", "[O-][N+](=O)c1ccccc1")], None),
    "acetonitrile": ([("ACN", "CC#N")], None),
    "acetone": ([("ACE", "CC(C)=O")], None),
    "acetaldehyde": ([("ALD", "CC=O")], None),
    "acetic acid": ([("ACA", "CC(=O)O")], None),
    "acetate": ([("ACT", "CC(=O)[O-]")], None),
    "ethylene carbonate": ([("ECA", "O=C1OCCO1")], None),
    "triethylamine": ([("TEA", "CCN(CC)CC")], None),
    "aniline": ([("ANL", "Nc1ccccc1")], None),
    "methylammonium": ([("MAM", "C[NH3+]")], None),
    "butadiene": ([("BUD", "C=CC=C")], None),
    "cyclopropane": ([("CPR", "C1CC1")], None),
    "tetrahydrofuran": ([("THF", "C1CCOC1")], None),
    "water": ([("WAT", "O")], [("O", "WAT"), ("H1", "WAT"), ("H2", "WAT")]),
    "ion pair": ([("NACL", "[Na+].[Cl-]")], [("NA", "NA"), ("CL", "CL")]),
}


@pytest.mark.parametrize("case", list(CASES))
def test_terms_match_tleap(tmp_path, case):
    components, library = CASES[case]
    system = build(components)
    prmtop = tleap_prmtop(tmp_path, system, library)
    # The molecule whole around its first atom (the cell is a 40 Å cube): the same geometry
    # without periodic images.
    positions = system.get_positions()
    positions = positions[0] + (positions - positions[0] + 20.0) % 40.0 - 20.0
    reference, charges, exceptions = reference_terms(prmtop, positions)
    ours, _ = system.compute_energy(cutoff=19.9)

    assert [a.element.symbol.upper() for a in prmtop.topology.atoms()] == [e.upper() for e in system.get_elements()]
    np.testing.assert_allclose(system.get_charges(), charges, rtol=0, atol=2e-6)
    # The topology stores its numbers with eight significant digits: an equilibrium angle of
    # about 2 rad carries 1e-8 rad, which a term a few hundredths of a kcal/mol from its minimum
    # turns into a relative difference of 1e-6, 1e-8 kcal/mol in absolute terms.
    for term in ("bond", "angle", "torsion", "out_of_plane", "vdw"):
        assert ours[term] == pytest.approx(reference[term], rel=1e-6, abs=1e-7), term
    # 1-4 pairs: Coulomb scaled by 1/1.2 in tleap's topology, as in ours.
    for i, j, qq in exceptions:
        if qq != 0.0:
            assert qq == pytest.approx(charges[i] * charges[j] / 1.2, rel=1e-9)
