#!/usr/bin/env python3
"""Quality and speed of our SMILES templates against RDKit (ETKDG embedding, then UFF).

For every molecule of the list below it builds the molecule several times with our pipeline
(through the smiles_to_mol driver, built with -DZOLT_BUILD_BENCH=ON; our start coordinates are
random, so builds differ) and with RDKit, and prints, as the median over our builds and the worst
build:
  bond    RMS difference of all bond lengths between our geometry and RDKit's, Å
  angle   RMS difference of all bond angles, degrees
  heavy   closest pair of heavy atoms that are not bonded to each other in our geometry (worst), Å
  plane   largest distance of an aromatic ring atom from its ring's plane, Å (RDKit's beside it)
  misses  our builds that miss at least one quality target
  ours, rdkit   wall-clock time per molecule, best of --repeats builds, ms
  vsepr, fire   our time split: graph + VSEPR coordinates, charges + FIRE (means), ms
Atoms correspond by index: both put the written atoms first in string order and the added
hydrogens after them, grouped by parent; the script checks that the two graphs agree.

Then it counts strained angles: it builds every molecule --angle-builds times (1,000 by default)
and counts the builds with an angle more than 25 degrees from the natural angle of its centre
(RDKit's UFF theta0 for that centre; angles inside 3- and 4-membered rings are not counted), both
for the parse_smiles template and for that template prepared once more as the builder prepares
every component.

Then it times growing and relaxing a polyethylene chain ('*CC*', 1,000 monomers by default).

Each molecule is built by us and then by RDKit before the next one, so that a busy machine slows
both alike; times are the best of the repeated builds.

Usage: smiles_quality.py [--driver build/cpp/smiles_to_mol] [--repeats 10] [--angle-builds 1000]
                         [--chain-degree 1000]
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
    ("dodecane", "CCCCCCCCCCCC"),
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
TARGET_ANGLE_STRAIN = 25.0  # degrees from the centre's natural angle


def read_mol_block(text):
    """Coordinates (n, 3) and bond pairs of a V2000 MOL block."""
    lines = text.splitlines()
    n_atoms, n_bonds = int(lines[3][0:3]), int(lines[3][3:6])
    coords = np.array([[float(l[0:10]), float(l[10:20]), float(l[20:30])] for l in lines[4:4 + n_atoms]])
    elements = [lines[4 + k][31:34].strip() for k in range(n_atoms)]
    bonds = [(int(l[0:3]) - 1, int(l[3:6]) - 1) for l in lines[4 + n_atoms:4 + n_atoms + n_bonds]]
    return coords, elements, bonds


def run_ours(driver, smiles, repeats):
    """Our geometries of `repeats` builds, and (mean, best, VSEPR mean, FIRE mean) seconds."""
    with tempfile.TemporaryDirectory() as out:
        result = subprocess.run([driver, "molecules", out, str(repeats), smiles], check=True, capture_output=True,
                                text=True)
        _n, *times = result.stdout.split("\t")
        builds = []
        for r in range(repeats):
            with open(os.path.join(out, f"0_{r}.mol")) as f:
                builds.append(read_mol_block(f.read()))
    return builds, tuple(float(t) for t in times)


def run_rdkit(smiles, repeats):
    """RDKit geometry (ETKDG, then UFF to convergence), (mean, best) seconds, whether UFF converged."""
    total = 0.0
    best = math.inf
    for r in range(repeats):
        start = time.perf_counter()
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        params = AllChem.ETKDGv3()
        params.randomSeed = 0xF00D + r
        if AllChem.EmbedMolecule(mol, params) != 0:
            raise RuntimeError(f"RDKit could not embed {smiles}")
        not_converged = AllChem.UFFOptimizeMolecule(mol, maxIters=2000)
        elapsed = time.perf_counter() - start
        total += elapsed
        best = min(best, elapsed)
    return mol, (total / repeats, best), not_converged == 0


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


def measure(coords, elements, bonds, rd_coords, triples, rings):
    """Quality figures of one of our builds against the RDKit geometry."""
    b = np.array(bonds)
    ours_len = np.linalg.norm(coords[b[:, 0]] - coords[b[:, 1]], axis=1)
    rd_len = np.linalg.norm(rd_coords[b[:, 0]] - rd_coords[b[:, 1]], axis=1)
    m = {"bond": float(np.sqrt(np.mean((ours_len - rd_len) ** 2))), "heavy": closest_heavy_pair(coords, elements, bonds)}
    worst = int(np.argmax(np.abs(ours_len - rd_len)))
    m["worst_bond"] = (bonds[worst], float(ours_len[worst]), float(rd_len[worst]))
    if triples:
        ours_ang, rd_ang = angles_deg(coords, triples), angles_deg(rd_coords, triples)
        m["angle"] = float(np.sqrt(np.mean((ours_ang - rd_ang) ** 2)))
        worst = int(np.argmax(np.abs(ours_ang - rd_ang)))
        m["worst_angle"] = (triples[worst], float(ours_ang[worst]), float(rd_ang[worst]))
    if rings:
        m["plane"] = max(plane_deviation(coords[r]) for r in rings)
    return m


def misses_of(m):
    out = []
    if m["bond"] > TARGET_BOND_RMS:
        out.append("bond")
    if m.get("angle", 0.0) > TARGET_ANGLE_RMS:
        out.append("angle")
    if m["heavy"] < TARGET_HEAVY_GAP:
        out.append("heavy")
    if m.get("plane", 0.0) > TARGET_PLANARITY:
        out.append("plane")
    return out


def compare(name, smiles, driver, repeats):
    builds, ours_time = run_ours(driver, smiles, repeats)
    mol, rd_time, converged = run_rdkit(smiles, repeats)
    rd_coords = mol.GetConformer().GetPositions()
    rd_elements = [a.GetSymbol() for a in mol.GetAtoms()]
    rd_bonds = {frozenset((b.GetBeginAtomIdx(), b.GetEndAtomIdx())) for b in mol.GetBonds()}
    row = {"name": name, "smiles": smiles, "ours": ours_time, "rdkit": rd_time, "converged": converged}
    _coords, elements, bonds = builds[0]
    if rd_elements != elements or rd_bonds != {frozenset(b) for b in bonds}:
        row["mismatch"] = True
        return row
    triples = angle_triples(len(elements), bonds)
    rings = [list(r) for r in mol.GetRingInfo().AtomRings() if all(mol.GetAtomWithIdx(a).GetIsAromatic() for a in r)]
    row["builds"] = [measure(c, elements, bonds, rd_coords, triples, rings) for c, _e, _b in builds]
    if rings:
        row["rd_plane"] = max(plane_deviation(rd_coords[r]) for r in rings)
    return row


def natural_angles(mol, triples):
    """RDKit's UFF natural angle (degrees) at the centre of each triple; NaN for angles inside 3-
    and 4-membered rings and where RDKit has no parameters."""
    small_rings = [set(r) for r in mol.GetRingInfo().AtomRings() if len(r) <= 4]
    out = []
    for a, c, b in triples:
        params = AllChem.GetUFFAngleBendParams(mol, a, c, b)
        in_small_ring = any({a, c, b} <= r for r in small_rings)
        out.append(math.nan if params is None or in_small_ring else params[1])
    return np.array(out)


def count_strained(driver, name, smiles, builds):
    """Builds with a strained angle, of parse_smiles templates and of the builder's preparation of
    them: {kind: (count, worst deviation in degrees, (triple, ours, natural) of the worst)}."""
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([driver, "geometries", out, str(builds), smiles], check=True, capture_output=True)
        result = {}
        for kind, suffix in (("smiles", ""), ("builder", "_builder")):
            count, worst = 0, (0.0, None)
            triples = natural = None
            for r in range(builds):
                with open(os.path.join(out, f"0_{r}{suffix}.mol")) as f:
                    coords, elements, bonds = read_mol_block(f.read())
                if triples is None:
                    triples = angle_triples(len(elements), bonds)
                    if not triples:
                        break
                    natural = natural_angles(mol, triples)
                deviation = np.abs(angles_deg(coords, triples) - natural)
                k = int(np.nanargmax(deviation)) if np.isfinite(deviation).any() else None
                if k is None:
                    continue
                if deviation[k] > TARGET_ANGLE_STRAIN:
                    count += 1
                if deviation[k] > worst[0]:
                    worst = (float(deviation[k]), (triples[k], float(angles_deg(coords, [triples[k]])[0]), float(natural[k])))
            result[kind] = (count, worst[0], worst[1])
    return result


def median(values):
    return float(np.median(values)) if values else None


def print_comparison(driver, repeats):
    """The quality and speed table against RDKit, and the targets missed."""
    rows = [compare(name, smi, driver, repeats) for name, smi in MOLECULES]

    print(f"{repeats} builds per molecule; quality columns: median over our builds (worst build)")
    print(f"{'molecule':<20} {'bond RMS/A':>16} {'angle RMS/deg':>14} {'heavy/A':>11} {'plane/A':>14} {'rdkit plane':>11} "
          f"{'misses':>6} {'ours/ms':>8} {'rdkit/ms':>8} {'vsepr/ms':>8} {'fire/ms':>8}")
    misses = []
    for r in rows:
        if r.get("mismatch"):
            print(f"{r['name']:<20} graphs differ (hydrogen counts), not compared")
            continue
        b = r["builds"]
        bond = [m["bond"] for m in b]
        angle = [m["angle"] for m in b if "angle" in m]
        heavy = [m["heavy"] for m in b]
        plane = [m["plane"] for m in b if "plane" in m]
        missed = [misses_of(m) for m in b]
        n_missed = sum(1 for x in missed if x)
        heavy_text = f"{min(heavy):.2f}" if min(heavy) < math.inf else "-"
        angle_text = f"{median(angle):.2f} ({max(angle):.2f})" if angle else "-"
        plane_text = f"{median(plane):.3f} ({max(plane):.3f})" if plane else "-"
        rd_plane = f"{r['rd_plane']:.3f}" if "rd_plane" in r else "-"
        print(f"{r['name']:<20} {median(bond):>7.4f} ({max(bond):.4f}) {angle_text:>14} {heavy_text:>11} {plane_text:>14} "
              f"{rd_plane:>11} {n_missed:>3}/{repeats:<2} {r['ours'][1] * 1e3:>8.2f} {r['rdkit'][1] * 1e3:>8.2f} "
              f"{r['ours'][2] * 1e3:>8.2f} {r['ours'][3] * 1e3:>8.2f}" + ("" if r["converged"] else "  (RDKit UFF not converged)"))
        kinds = sorted({k for x in missed for k in x})
        for kind in kinds:
            count = sum(1 for x in missed if kind in x)
            worst = max(b, key=lambda m: {"bond": m["bond"], "angle": m.get("angle", 0.0), "heavy": -m["heavy"],
                                          "plane": m.get("plane", 0.0)}[kind])
            if kind == "bond":
                (i, j), o, d = worst["worst_bond"]
                detail = f"RMS up to {worst['bond']:.4f} A; worst bond {i}-{j}: ours {o:.3f}, RDKit {d:.3f}"
            elif kind == "angle":
                (a_, c_, b_), o, d = worst["worst_angle"]
                detail = f"RMS up to {worst['angle']:.2f} deg; worst angle {a_}-{c_}-{b_}: ours {o:.1f}, RDKit {d:.1f}"
            elif kind == "heavy":
                detail = f"closest non-bonded heavy pair {worst['heavy']:.2f} A"
            else:
                detail = f"aromatic ring up to {worst['plane']:.3f} A out of plane"
            misses.append(f"{r['name']}: {kind} target missed in {count}/{repeats} builds ({detail})")
        if r["ours"][1] > r["rdkit"][1]:
            misses.append(f"{r['name']}: time, ours {r['ours'][1] * 1e3:.2f} ms > RDKit {r['rdkit'][1] * 1e3:.2f} ms")

    compared = [r for r in rows if not r.get("mismatch")]
    for label, k in (("best", 1), ("mean", 0)):
        ours_total = sum(r["ours"][k] for r in compared)
        rd_total = sum(r["rdkit"][k] for r in compared)
        print(f"time per molecule averaged over the {len(compared)} molecules ({label} of {repeats} builds each): "
              f"ours {ours_total / len(compared) * 1e3:.2f} ms, RDKit {rd_total / len(compared) * 1e3:.2f} ms")
    all_builds = [m for r in compared for m in r["builds"]]
    print(f"builds meeting every quality target: {sum(1 for m in all_builds if not misses_of(m))}/{len(all_builds)}")
    print("\ntargets missed:" if misses else "\nall targets met")
    for m in misses:
        print("  " + m)



def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--driver", default=os.path.join(here, "..", "build", "cpp", "smiles_to_mol"))
    parser.add_argument("--repeats", type=int, default=10, help="0 skips the comparison with RDKit")
    parser.add_argument("--angle-builds", type=int, default=1000, help="0 skips the strained-angle count")
    parser.add_argument("--chain-degree", type=int, default=1000, help="0 skips the chain timing")
    args = parser.parse_args()
    RDLogger.DisableLog("rdApp.*")
    repeats = args.repeats

    if repeats > 0:
        print_comparison(args.driver, repeats)

    if args.angle_builds > 0:
        builds = args.angle_builds
        print(f"\nbuilds with an angle more than {TARGET_ANGLE_STRAIN:g} deg from its centre's natural angle, "
              f"of {builds} per molecule (worst deviation, deg):")
        print(f"{'molecule':<20} {'parse_smiles':>20} {'builder':>20}")
        totals = {"smiles": 0, "builder": 0}
        worst_cases = []
        for name, smi in MOLECULES:
            counts = count_strained(args.driver, name, smi, builds)
            cells = []
            for kind in ("smiles", "builder"):
                count, worst, detail = counts[kind]
                totals[kind] += count
                cells.append(f"{count:>5} ({worst:5.1f})")
                if count:
                    (a_, c_, b_), o, nat = detail
                    worst_cases.append(f"{name} ({kind}): angle {a_}-{c_}-{b_} {o:.1f} deg, natural {nat:.1f}")
            print(f"{name:<20} {cells[0]:>20} {cells[1]:>20}")
        print(f"{'all':<20} {totals['smiles']:>12} {'':>7} {totals['builder']:>12}")
        for line in worst_cases:
            print("  " + line)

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
