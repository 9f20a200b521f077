"""The GROMACS export checked against GROMACS itself: grompp accepts the files without a warning,
a rerun of our positions gives our bonded and Lennard-Jones energies, and its PME Coulomb energy
is OpenMM's for the same cell."""
import os
import subprocess
import sys

import numpy as np
import pytest

import zolt
from gaff2_mixture import gaff2_mixture_builder

CUTOFF = 8.0  # Å
KJ_PER_KCAL = 4.184

RERUN_MDP = f"""integrator              = md
nsteps                  = 0
cutoff-scheme           = Verlet
verlet-buffer-tolerance = -1
nstlist                 = 1
rlist                   = {CUTOFF / 10}
coulombtype             = PME
rcoulomb                = {CUTOFF / 10}
vdwtype                 = Cut-off
vdw-modifier            = None
rvdw                    = {CUTOFF / 10}
DispCorr                = no
constraints             = none
define                  = -DFLEXIBLE
"""


@pytest.fixture(scope="module")
def mixture(tmp_path_factory):
    """Ethanol, toluene (impropers at the ring), TIP3P water and NaCl, relaxed in GAFF2."""
    os.environ["PATH"] = os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", "")
    os.environ["ZOLT_CACHE_DIR"] = str(tmp_path_factory.mktemp("cache"))
    b = gaff2_mixture_builder(22.0, {"ETH": 4, "TOL": 2, "WAT": 20, "NA": 2, "CL": 2})
    b.relax(steps=200, cutoff=CUTOFF, verbose=False)
    system = b.get_system()
    system.unwrap()  # whole molecules, as in the .gro file
    return system


def gmx(folder, *args, stdin=None):
    """Runs gmx in `folder`; a failure raises with GROMACS's own output."""
    run = subprocess.run(["gmx", "-quiet", *args], cwd=folder, input=stdin, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    return run.stdout + run.stderr


def write_g96(path, system):
    """Positions in nm with nine decimals: the .gro file has three."""
    lines = ["TITLE", "zolt positions", "END", "POSITIONRED"]
    lines += [f"{x:15.9f}{y:15.9f}{z:15.9f}" for x, y, z in system.get_positions() / 10.0]
    box = np.diag(np.array(system.cell)) / 10.0
    lines += ["END", "BOX", f"{box[0]:15.9f}{box[1]:15.9f}{box[2]:15.9f}", "END"]
    path.write_text("\n".join(lines) + "\n")


def rerun_energies(folder, names):
    """The energies (kJ/mol) GROMACS computes for the positions of pos.g96, by name."""
    gmx(folder, "mdrun", "-s", "rerun.tpr", "-rerun", "pos.g96", "-deffnm", "rerun", "-nt", "1")
    gmx(folder, "energy", "-f", "rerun.edr", "-o", "energy.xvg", stdin="\n".join(n.replace(" ", "-") for n in names) + "\n\n")
    legends, values = [], None
    for line in (folder / "energy.xvg").read_text().splitlines():
        if line.startswith("@ s") and "legend" in line:
            legends.append(line.split('"')[1])
        elif line and line[0] not in "#@":
            values = [float(v) for v in line.split()[1:]]
    return dict(zip(legends, values))


def test_grompp_accepts_every_file_without_a_warning(mixture, tmp_path):
    paths = mixture.to_file(str(tmp_path / "cell.top"))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cell.gro", "cell.npt.mdp", "cell.nvt.mdp", "cell.top"]
    for stage in ("nvt", "npt"):
        gmx(tmp_path, "grompp", "-f", f"cell.{stage}.mdp", "-c", "cell.gro", "-p", "cell.top", "-o", f"{stage}.tpr",
            "-maxwarn", "0")
    top = (tmp_path / "cell.top").read_text()
    assert "1 2 yes 0.5 0.8333333333\n" in top
    # Consecutive identical molecules grouped, in cell order.
    assert top.endswith("[ molecules ]\n; name  count\nETH 4\nTOL 2\nWAT 20\nNA 2\nCL 2\n")
    assert "[ settles ]\n; OW  funct  doh (nm)  dhh (nm)\n1 1 0.09572 0.15136\n" in top
    assert paths is None


def test_rerun_gives_our_bonded_and_lennard_jones_energies(mixture, tmp_path):
    ours, _ = mixture.compute_energy(cutoff=CUTOFF)
    mixture.to_file(str(tmp_path / "cell.top"))
    (tmp_path / "rerun.mdp").write_text(RERUN_MDP)
    gmx(tmp_path, "grompp", "-f", "rerun.mdp", "-c", "cell.gro", "-p", "cell.top", "-o", "rerun.tpr", "-maxwarn", "0")
    write_g96(tmp_path / "pos.g96", mixture)
    theirs = {k: v / KJ_PER_KCAL for k, v in rerun_energies(
        tmp_path, ["Bond", "Angle", "Proper Dih.", "Per. Imp. Dih.", "LJ-14", "LJ (SR)"]).items()}
    # GROMACS computes in single precision; the impropers of a relaxed cell add next to nothing.
    rel = 1e-4
    assert theirs["Bond"] == pytest.approx(ours["bond"], rel=rel)  # water's three bonds by -DFLEXIBLE
    assert theirs["Angle"] == pytest.approx(ours["angle"], rel=rel)
    assert theirs["Per. Imp. Dih."] == pytest.approx(ours["out_of_plane"], rel=rel, abs=1e-6)
    assert ours["out_of_plane"] > 0.0
    assert theirs["Proper Dih."] + theirs["Per. Imp. Dih."] == pytest.approx(ours["torsion"], rel=rel)
    assert theirs["LJ-14"] + theirs["LJ (SR)"] == pytest.approx(ours["vdw"], rel=rel)


def test_rerun_coulomb_with_pme_equals_openmm_pme(mixture, tmp_path):
    """Electrostatics through another engine: the charges, the exclusions and the scaled 1-4
    pairs of the topology give GROMACS's PME the Coulomb energy OpenMM's PME gives our model."""
    openmm = pytest.importorskip("openmm")
    from openmm import unit

    ours, _ = mixture.compute_energy(cutoff=CUTOFF)
    cell = mixture.to_openmm(nonbonded="pme", cutoff=CUTOFF, rigid_water=False)
    nonbonded = next(f for f in cell.system.getForces() if isinstance(f, openmm.NonbondedForce))
    nonbonded.setEwaldErrorTolerance(1e-6)
    context = openmm.Context(cell.system, openmm.VerletIntegrator(0.001), openmm.Platform.getPlatformByName("Reference"))
    context.setPositions(cell.positions)
    group = nonbonded.getForceGroup()
    both = context.getState(getEnergy=True, groups={group}).getPotentialEnergy().value_in_unit(unit.kilojoule_per_mole)
    openmm_coulomb = both - ours["vdw"] * KJ_PER_KCAL  # its Lennard-Jones part is ours exactly

    mixture.to_file(str(tmp_path / "cell.top"))
    (tmp_path / "rerun.mdp").write_text(RERUN_MDP + "ewald-rtol = 1e-6\nfourierspacing = 0.06\npme-order = 6\n")
    gmx(tmp_path, "grompp", "-f", "rerun.mdp", "-c", "cell.gro", "-p", "cell.top", "-o", "rerun.tpr", "-maxwarn", "0")
    write_g96(tmp_path / "pos.g96", mixture)
    theirs = rerun_energies(tmp_path, ["Coulomb (SR)", "Coul. recip.", "Coulomb-14"])
    gromacs_coulomb = theirs["Coulomb (SR)"] + theirs["Coul. recip."] + theirs["Coulomb-14"]
    assert abs(theirs["Coulomb-14"]) > 1.0  # the scaled 1-4 pairs take part
    assert gromacs_coulomb == pytest.approx(openmm_coulomb, rel=2e-4)


def test_residue_names_cut_to_five_columns_stay_distinct_and_agree(tmp_path, capfd, monkeypatch):
    # COUNTERNA and COUNTERCL share their first five letters: the .gro and the .top name them
    # alike and apart, and grompp takes the pair as it is.
    monkeypatch.setenv("ZOLT_CACHE_DIR", str(tmp_path / "cache"))
    b = zolt.Builder(box_size=[24.0, 24.0, 24.0], force_field="gaff2", charges="gasteiger", seed=3)
    b.add_molecule_smiles("COUNTERNA", 2, smiles="[Na+]")
    b.add_molecule_smiles("COUNTERCL", 2, smiles="[Cl-]")
    b.add_molecule_smiles("WATERMOL", 5, smiles="O")
    b.build()
    b.get_system().to_file(str(tmp_path / "cell.top"))
    assert ("residue names cut to the 5 columns of .gro and .top would coincide; they are written as "
            "COUNTERNA -> COUNT, COUNTERCL -> COUN2\n") in capfd.readouterr().out
    gro = [line[5:10].strip() for line in (tmp_path / "cell.gro").read_text().splitlines()[2:-1]]
    assert gro == ["COUNT"] * 2 + ["COUN2"] * 2 + ["WATER"] * 15
    top = (tmp_path / "cell.top").read_text()
    assert top.endswith("[ molecules ]\n; name  count\nCOUNT 2\nCOUN2 2\nWATER 5\n")
    atoms = [line.split() for line in top.split("[ atoms ]")[2].splitlines()[2:3]]
    assert atoms[0][3] == "COUN2" and atoms[0][4] == "Cl"
    gmx(tmp_path, "grompp", "-f", "cell.nvt.mdp", "-c", "cell.gro", "-p", "cell.top", "-o", "nvt.tpr", "-maxwarn", "0")


def test_uff_is_refused_naming_the_engines_that_can(tmp_path):
    b = zolt.Builder(box_size=[12.0, 12.0, 12.0])
    b.add_molecule_smiles("MET", 2, smiles="C")
    cell = b.build()
    with pytest.raises(ValueError, match=r"^UFF cannot be written exactly in GROMACS \(no cosine-Fourier angle, no "
                                         r"damped shifted-force Coulomb in the Verlet scheme\)\. LAMMPS \(\.data\) and "
                                         r"OpenMM"):
        cell.to_file(str(tmp_path / "cell.top"))
    assert list(tmp_path.iterdir()) == []
