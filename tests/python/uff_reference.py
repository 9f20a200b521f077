"""UFF cells for the engine comparisons and the two known differences between an engine's
conservative rendering and our evaluation: the reaction forces of the out-of-plane restraint and
the force-shift part of the Coulomb energy."""

import math

import numpy as np

import zolt

CUTOFF = 6.0
ALPHA = 0.35  # damping of the electrostatic term, 1/Å
COULOMB = 332.0637 * 0.5  # kcal·Å/mol/e², times the electrostatic factor


def relaxed_cell(builder):
    builder.build()
    builder.relax(steps=300, verbose=False)
    return builder.get_system()


def comparison_cells(folder):
    """One relaxed SMILES molecule with Gasteiger charges, a two-component cell and a triclinic
    cell (written to and read from `folder`)."""
    molecule = zolt.Builder(box_size=[16.0, 16.0, 16.0])
    molecule.add_molecule_smiles("MOL", 1, smiles="OCC(=O)Nc1ccncc1")  # amide, pyridine, alcohol
    two = zolt.Builder(box_size=[19.0, 19.0, 19.0])
    two.add_polymer("PE", 2, 6, smiles="*CC*")
    two.add_molecule_smiles("ACN", 12, smiles="CC#N")  # a linear centre
    two.add_molecule_smiles("NA", 2, smiles="[Na+]")
    two.add_molecule_smiles("CL", 2, smiles="[Cl-]")
    skew = zolt.Builder(box_size=[17.0, 17.0, 17.0])
    skew.add_molecule_smiles("TOL", 8, smiles="Cc1ccccc1")
    skewed = relaxed_cell(skew)
    # The same atoms in a sheared cell: alpha, beta, gamma of 80, 75 and 70 degrees.
    path = folder / "skew.mol2"
    skewed.to_file(str(path))
    text = path.read_text()
    crysin = text.index("@<TRIPOS>CRYSIN\n") + len("@<TRIPOS>CRYSIN\n")
    text = text[:crysin] + "   17.0000    17.0000    17.0000    80.0000    75.0000    70.0000 1 1\n"
    path.write_text(text)
    triclinic = zolt.System.from_file(str(path))
    triclinic.relax(steps=300, verbose=False)
    return {"molecule": relaxed_cell(molecule), "two_component": relaxed_cell(two), "triclinic": triclinic}


def reaction_shift(positions, impropers):
    """Per-atom difference of our out-of-plane forces from the exact gradient of the same energy.
    The centre force is F = 40 h n in both; the exact reaction on neighbour k is -lambda_k F, with
    lambda the barycentric coordinates of the centre's foot in the neighbours' plane, while ours is
    -0.333333 F on each. `impropers` holds rows (centre, a, b, c)."""
    shift = np.zeros_like(positions)
    for c, a, b, d in impropers:
        pa, pb, pd = positions[a], positions[b], positions[d]
        w = np.cross(pb - pa, pd - pa)
        normal = w / np.linalg.norm(w)
        h = normal @ (pa - positions[c])
        force = 40.0 * h * normal
        foot = positions[c] + h * normal
        area = normal @ w
        lam = [normal @ np.cross(pb - foot, pd - foot) / area, normal @ np.cross(pd - foot, pa - foot) / area,
               normal @ np.cross(pa - foot, pb - foot) / area]
        for k, weight in zip((a, b, d), lam):
            shift[k] += (weight - 0.333333) * force
    return shift


def coulomb_energy_difference(system):
    """An engine's Coulomb energy minus ours: the force-shift term A f_c (r - rc) of every included
    pair, which ours leaves out of the energy (not out of the force)."""
    q = np.array(system.get_charges())
    bonded = {(min(i, j), max(i, j)) for i, j, _ in system.get_bonds()}
    f_c = math.erfc(ALPHA * CUTOFF) / CUTOFF**2 + 2 * ALPHA / math.sqrt(math.pi) * math.exp(-ALPHA**2 * CUTOFF**2) / CUTOFF
    return sum(COULOMB * q[i] * q[j] * f_c * (r - CUTOFF)
               for i, j, r in system.get_neighbor_list(CUTOFF) if (i, j) not in bonded)
