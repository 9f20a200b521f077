#!/usr/bin/env python3
"""Quality and speed of our SMILES templates against RDKit (ETKDG embedding, then UFF).

For every molecule of the list below it builds the molecule with our pipeline (through the
smiles_to_mol driver, built with -DZOLT_BUILD_BENCH=ON) and with RDKit, and prints:
  bond    RMS difference of all bond lengths between the two geometries, Å
  angle   RMS difference of all bond angles, degrees
  heavy   closest pair of heavy atoms that are not bonded to each other in our geometry, Å
  plane   largest distance of an aromatic ring atom from its ring's plane (ours / RDKit), Å
  ours, rdkit   wall-clock time per molecule, ms
Atoms correspond by index: both put the written atoms first in string order and the added
hydrogens after them, grouped by parent; the script checks that the two graphs agree.

Then it times growing and relaxing a polyethylene chain ('*CC*', 1,000 monomers by default).

Usage: smiles_quality.py [--driver build/cpp/smiles_to_mol] [--repeats 5] [--chain-degree 1000]
Needs rdkit and numpy.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

MOLECULES = [
    # alkanes
    ("methane", "C"),
    ("ethane", "CC"),
    ("propane", "CCC"),
    ("isobutane", "CC(C)C"),
    ("hexane", "CCCCCC"),
    ("cyclohexane", "C1CCCCC1"),
    ("cyclopentane", "C1CCCC1"),
    # alcohols, ethers, amines
    ("methanol", "CO"),
    ("ethanol", "CCO"),
    ("2-propanol", "CC(C)O"),
    ("ethylene glycol", "OCCO"),
    ("dimethyl ether", "COC"),
    ("methylamine", "CN"),
    # carbonyls, acids, nitriles, sulfur
    ("formic acid", "OC=O"),
    ("acetic acid", "CC(=O)O"),
    ("propanoic acid", "CCC(=O)O"),
    ("acetone", "CC(=O)C"),
    ("ethyl acetate", "CCOC(=O)C"),
    ("acetonitrile", "CC#N"),
    ("DMF", "CN(C)C=O"),
    ("DMSO", "CS(=O)C"),
    ("chloroform", "ClC(Cl)Cl"),
    # aromatics
    ("benzene", "c1ccccc1"),
    ("toluene", "Cc1ccccc1"),
    ("phenol", "Oc1ccccc1"),
    ("aniline", "Nc1ccccc1"),
    ("chlorobenzene", "Clc1ccccc1"),
    ("styrene", "C=Cc1ccccc1"),
    ("p-xylene", "Cc1ccc(C)cc1"),
    ("naphthalene", "c1ccc2ccccc2c1"),
    # heterocycles
    ("pyridine", "c1ccncc1"),
    ("pyrrole", "c1cc[nH]c1"),
    ("furan", "c1ccoc1"),
    ("thiophene", "c1ccsc1"),
    ("imidazole", "c1cnc[nH]1"),
    ("THF", "C1CCOC1"),
    ("morpholine", "C1COCCN1"),
    # charged species
    ("acetate", "CC(=O)[O-]"),
    ("ammonium", "[NH4+]"),
    ("methylammonium", "C[NH3+]"),
    ("tetramethylammonium", "C[N+](C)(C)C"),
    ("nitromethane", "C[N+](=O)[O-]"),
    ("guanidinium", "NC(=[NH2+])N"),
    ("imidazolium", "c1c[nH+]c[nH]1"),
]

TARGET_BOND_RMS = 0.03  # Å
TARGET_ANGLE_RMS = 5.0  # degrees
TARGET_HEAVY_GAP = 2.0  # Å
TARGET_PLANARITY = 0.05  # Å


def read_mol_block(text):
    """Coordinates (n, 3) and bond pairs of a V2000 MOL block."""
    lines = text.splitlines()
    n_atoms, n_bonds = int(lines[3][0:3]), int(lines[3][3:6])
    coords = np.array([[float(l[0:10]), float(l[10:20]), float(l[20:30])] for l in lines[4:4 + n_atoms]])
    elements = [lines[4 + k][31:34].strip() for k in range(n_atoms)]
    bonds = [(int(l[0:3]) - 1, int(l[3:6]) - 1) for l in lines[4 + n_atoms:4 + n_atoms + n_bonds]]
    return coords, elements, bonds


def run_ours(driver, repeats):
    """Our geometries and mean seconds per molecule, from one driver run."""
    with tempfile.TemporaryDirectory() as out:
        cmd = [driver, "molecules", out, str(repeats)] + [s for _, s in MOLECULES]
        result = subprocess.run(cmd, check=True, capture_output=True, text=True)
        times = {}
        for line in result.stdout.splitlines():
            n, mean, _best = line.split("\t")
            times[int(n)] = float(mean)
        built = []
        for n in range(len(MOLECULES)):
            with open(os.path.join(out, f"{n}.mol")) as f:
                built.append(read_mol_block(f.read()))
    return built, times


def run_rdkit(smiles, repeats):
    """RDKit geometry (ETKDG, then UFF to convergence), mean seconds, whether UFF converged."""
    total = 0.0
    for r in range(repeats):
        start = time.perf_counter()
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        params = AllChem.ETKDGv3()
        params.randomSeed = 0xF00D + r
        if AllChem.EmbedMolecule(mol, params) != 0:
            raise RuntimeError(f"RDKit could not embed {smiles}")
        not_converged = AllChem.UFFOptimizeMolecule(mol, maxIters=2000)
        total += time.perf_counter() - start
    return mol, total / repeats, not_converged == 0


def angle_triples(n_atoms, bonds):
    neighbours = [[] for _ in range(n_atoms)]
    for i, j in bonds:
        neighbours[i].append(j)
        neighbours[j].append(i)
    return [(a, c, b) for c in range(n_atoms) for x, a in enumerate(neighbours[c]) for b in neighbours[c][x + 1:]]


def angles_deg(coords, triples):
    t = np.array(triples)
    u = coords[t[:, 0]] - coords[t[:, 1]]
    v = coords[t[:, 2]] - coords[t[:, 1]]
    cos = (u * v).sum(1) / (np.linalg.norm(u, axis=1) * np.linalg.norm(v, axis=1))
    return np.degrees(np.arccos(np.clip(cos, -1.0, 1.0)))


def plane_deviation(points):
    centred = points - points.mean(0)
    normal = np.linalg.svd(centred)[2][-1]
    return float(np.abs(centred @ normal).max())


def closest_heavy_pair(coords, elements, bonds):
    bonded = {frozenset(b) for b in bonds}
    heavy = [k for k, e in enumerate(elements) if e not in ("H", "R")]
    best = math.inf
    for x, a in enumerate(heavy):
        for b in heavy[x + 1:]:
            if frozenset((a, b)) not in bonded:
                best = min(best, float(np.linalg.norm(coords[a] - coords[b])))
    return best


def compare(name, smiles, ours, ours_time, repeats):
    coords, elements, bonds = ours
    mol, rd_time, converged = run_rdkit(smiles, repeats)
    rd_coords = mol.GetConformer().GetPositions()
    rd_elements = [a.GetSymbol() for a in mol.GetAtoms()]
    rd_bonds = {frozenset((b.GetBeginAtomIdx(), b.GetEndAtomIdx())) for b in mol.GetBonds()}
    row = {"name": name, "smiles": smiles, "ours": ours_time, "rdkit": rd_time, "converged": converged}
    row["heavy"] = closest_heavy_pair(coords, elements, bonds)
    if rd_elements != elements or rd_bonds != {frozenset(b) for b in bonds}:
        row["mismatch"] = True
        return row
    b = np.array(bonds)
    ours_len = np.linalg.norm(coords[b[:, 0]] - coords[b[:, 1]], axis=1)
    rd_len = np.linalg.norm(rd_coords[b[:, 0]] - rd_coords[b[:, 1]], axis=1)
    row["bond"] = float(np.sqrt(np.mean((ours_len - rd_len) ** 2)))
    worst = int(np.argmax(np.abs(ours_len - rd_len)))
    row["worst_bond"] = (bonds[worst], float(ours_len[worst]), float(rd_len[worst]))
    triples = angle_triples(len(elements), bonds)
    if triples:
        ours_ang, rd_ang = angles_deg(coords, triples), angles_deg(rd_coords, triples)
        row["angle"] = float(np.sqrt(np.mean((ours_ang - rd_ang) ** 2)))
        worst = int(np.argmax(np.abs(ours_ang - rd_ang)))
        row["worst_angle"] = (triples[worst], float(ours_ang[worst]), float(rd_ang[worst]))
    rings = [list(r) for r in mol.GetRingInfo().AtomRings() if all(mol.GetAtomWithIdx(a).GetIsAromatic() for a in r)]
    if rings:
        row["plane"] = max(plane_deviation(coords[r]) for r in rings)
        row["rd_plane"] = max(plane_deviation(rd_coords[r]) for r in rings)
    return row


def fmt(value, spec):
    return format(value, spec) if value is not None else "-"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--driver", default=os.path.join(here, "..", "build", "cpp", "smiles_to_mol"))
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--chain-degree", type=int, default=1000, help="0 skips the chain timing")
    args = parser.parse_args()
    RDLogger.DisableLog("rdApp.*")

    built, our_times = run_ours(args.driver, args.repeats)
    rows = [compare(name, smi, built[n], our_times[n], args.repeats) for n, (name, smi) in enumerate(MOLECULES)]

    print(f"{'molecule':<20} {'bond/A':>7} {'angle/deg':>9} {'heavy/A':>8} {'plane ours/rdkit A':>19} "
          f"{'ours/ms':>8} {'rdkit/ms':>8}")
    misses = []
    for r in rows:
        if r.get("mismatch"):
            print(f"{r['name']:<20} graphs differ (hydrogen counts), not compared")
            continue
        plane = f"{r['plane']:.3f} / {r['rd_plane']:.3f}" if "plane" in r else "-"
        print(f"{r['name']:<20} {r['bond']:>7.4f} {fmt(r.get('angle'), '.2f'):>9} {fmt(r['heavy'] if r['heavy'] < math.inf else None, '.2f'):>8} "
              f"{plane:>19} {r['ours'] * 1e3:>8.2f} {r['rdkit'] * 1e3:>8.2f}" + ("" if r["converged"] else "  (RDKit UFF not converged)"))
        if r["bond"] > TARGET_BOND_RMS:
            (i, j), o, d = r["worst_bond"]
            misses.append(f"{r['name']}: bond RMS {r['bond']:.4f} A (worst {i}-{j}: ours {o:.3f}, RDKit {d:.3f})")
        if r.get("angle", 0.0) > TARGET_ANGLE_RMS:
            (a, c, b), o, d = r["worst_angle"]
            misses.append(f"{r['name']}: angle RMS {r['angle']:.2f} deg (worst {a}-{c}-{b}: ours {o:.1f}, RDKit {d:.1f})")
        if r["heavy"] < TARGET_HEAVY_GAP:
            misses.append(f"{r['name']}: non-bonded heavy atoms {r['heavy']:.2f} A apart")
        if r.get("plane", 0.0) > TARGET_PLANARITY:
            misses.append(f"{r['name']}: aromatic ring {r['plane']:.3f} A out of plane")
        if r["ours"] > r["rdkit"]:
            misses.append(f"{r['name']}: ours {r['ours'] * 1e3:.2f} ms > RDKit {r['rdkit'] * 1e3:.2f} ms")

    compared = [r for r in rows if not r.get("mismatch")]
    ours_total = sum(r["ours"] for r in compared)
    rd_total = sum(r["rdkit"] for r in compared)
    print(f"\n{len(compared)} molecules compared; mean time per molecule: ours {ours_total / len(compared) * 1e3:.2f} ms, "
          f"RDKit {rd_total / len(compared) * 1e3:.2f} ms")
    print(f"largest bond RMS {max(r['bond'] for r in compared):.4f} A, "
          f"largest angle RMS {max(r.get('angle', 0.0) for r in compared):.2f} deg, "
          f"closest heavy pair {min(r['heavy'] for r in compared):.2f} A")
    print("\ntargets missed:" if misses else "\nall targets met")
    for m in misses:
        print("  " + m)

    if args.chain_degree > 0:
        result = subprocess.run([args.driver, "chain", str(args.chain_degree), "1", "*CC*"], check=True,
                                capture_output=True, text=True)
        print(f"\npolyethylene chain from '*CC*', degree {args.chain_degree}:")
        for line in result.stdout.splitlines():
            key, value = line.split("\t")
            print(f"  {key:<14} {value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
