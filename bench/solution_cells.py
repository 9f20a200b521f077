#!/usr/bin/env python3
"""Grown liquid cells beside Packmol: build time and close contacts, as built and relaxed.

Cells (bench/solution_cells/*.yaml):
  water        10,000 waters at the TIP3P density (0.982 g/cm^3)
  electrolyte  LiTFSI in ethylene carbonate at 1.3 g/cm^3 (1:10.7 by molecules, about 1.1 mol/L)
  ionic_liquid [BMIM][PF6] at 1.37 g/cm^3
  film         examples/polymer_film_under_water.yaml (a region example)
  mpeg         examples/mpeg_water_nacl.yaml

Each cell is built by zolt-build with `packing: grow`, once as built and once with --relax; each
written MOL2 is read here and measured with numpy alone, under minimum image:

  heavy     closest heavy-atom pair more than three bonds apart (or in different molecules), Å,
            and such pairs under 2.0 Å and 1.5 Å
  all       closest pair of any atoms, hydrogens included, more than two bonds apart, Å, and such
            pairs under 2.0 Å and 1.5 Å (2.0 Å counts hydrogen bonds too)
  H<1.2     pairs with a hydrogen, more than two bonds apart, closer than 1.2 Å
  time      wall time of the zolt-build run (start-up, build, relaxation, writing), s; `grow` is
            the growth alone as zolt-build reports it

With packmol on PATH (--packmol), the water box and the electrolyte are also packed by Packmol from
the first molecule of each kind in the grown cell (tolerance 2.0 Å, box [0, L-2]^3 so that
periodic images keep the tolerance too, 600 s limit) and judged the same way.

Usage: solution_cells.py [--cells water,electrolyte,...] [--threads 2] [--packmol] [--keep DIR]
Needs numpy.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from polymer_cells import Cell, adjacency, molecule_ids, pairs_within, read_mol2, unwrapped, write_mol2  # noqa: E402

RECIPES = HERE / "solution_cells"
EXAMPLES = HERE.parent / "examples"
CELLS = {"water": RECIPES / "water.yaml", "electrolyte": RECIPES / "electrolyte.yaml",
         "ionic_liquid": RECIPES / "ionic_liquid.yaml", "film": EXAMPLES / "polymer_film_under_water.yaml",
         "mpeg": EXAMPLES / "mpeg_water_nacl.yaml"}
PACKMOL_CELLS = ["water", "electrolyte"]
SEARCH = 3.0
GROWTH_LINE = re.compile(r"Finished growth \(Total \d+ atoms, ([\d.]+) s\)")


def near_in_graph(neighbors, atoms, depth):
    """Keys i*n+j (i<j) of pairs of `atoms` at most `depth` bonds apart (through any atoms)."""
    n = len(neighbors)
    keys = []
    for i in atoms:
        seen = {i}
        frontier = [i]
        for _ in range(depth):
            frontier = [b for a in frontier for b in neighbors[a] if b not in seen and not seen.add(b)]
        keys.extend(i * n + j for j in seen if j > i)
    return np.unique(np.array(keys, dtype=np.int64))


def contacts(cell, atoms, depth):
    """Closest pair of `atoms` more than `depth` bonds apart and the pairs under 2.0 / 1.5 Å."""
    neighbors = adjacency(cell.n_atoms, cell.bonds)
    i, j, r = pairs_within(cell, atoms, SEARCH)
    keep = ~np.isin(i.astype(np.int64) * cell.n_atoms + j, near_in_graph(neighbors, atoms, depth))
    i, j, r = i[keep], j[keep], r[keep]
    return {"closest": r.min() if len(r) else None, "under2": int((r < 2.0).sum()),
            "under15": int((r < 1.5).sum()), "pairs": (i, j, r)}


def judge(path):
    cell = read_mol2(path)
    heavy = np.array([e != "H" for e in cell.elements])
    h = contacts(cell, np.flatnonzero(heavy), 3)
    a = contacts(cell, np.arange(cell.n_atoms), 2)
    i, j, r = a["pairs"]
    with_h = ~(heavy[i] & heavy[j])
    return {"atoms": cell.n_atoms, "heavy": h, "all": a, "h12": int(((r < 1.2) & with_h).sum())}


def run_build(zolt_build, recipe, out, relax, threads):
    cmd = [zolt_build, "-r", str(recipe), "-o", str(out), "--packing", "grow", "-t", str(threads)]
    if relax:
        cmd.append("--relax")
    start = time.perf_counter()
    proc = subprocess.run(cmd, capture_output=True, text=True)
    wall = time.perf_counter() - start
    log = proc.stdout + proc.stderr
    out.with_suffix(".log").write_text(log)
    m = GROWTH_LINE.search(log)
    row = {"wall": wall, "grow": float(m.group(1)) if m else None, "status": proc.returncode,
           "forced": sum(int(k) for k in re.findall(r"Warning: (\d+) molecule\(s\) found no free place", log))}
    if proc.returncode != 0:
        row["error"] = log.strip().splitlines()[-1] if log.strip() else "failed"
    return row


def run_packmol(grown_path, work):
    """Packmol on the molecules of a grown cell: the first molecule of each residue is the
    structure, the counts are the cell's."""
    grown = read_mol2(grown_path)
    mol = molecule_ids(grown.n_atoms, grown.bonds)
    pos = unwrapped(grown)
    kinds = []  # (first molecule's atoms, count) in order of first appearance
    seen = {}
    for m in dict.fromkeys(mol.tolist()):
        res = grown.residues[m]
        if res in seen:
            kinds[seen[res]][1] += 1
        else:
            seen[res] = len(kinds)
            kinds.append([np.flatnonzero(mol == m), 1])
    edge = grown.lengths[0]
    inp = [f"tolerance 2.0\nfiletype pdb\noutput packed.pdb\nseed 2024\n"]
    for k, (atoms, count) in enumerate(kinds):
        local = pos[atoms] - pos[atoms].min(axis=0)
        with open(work / f"kind{k}.pdb", "w") as f:
            for a, x in zip(atoms, local):
                e = grown.elements[a]
                f.write(f"HETATM{a % 99999 + 1:5d} {e:<4s} MOL A   1    {x[0]:8.3f}{x[1]:8.3f}{x[2]:8.3f}"
                        f"  1.00  0.00          {e:>2s}\n")
            f.write("END\n")
        inp.append(f"structure kind{k}.pdb\n  number {count}\n"
                   f"  inside box 0. 0. 0. {edge - 2.0:.4f} {edge - 2.0:.4f} {edge - 2.0:.4f}\nend structure\n")
    (work / "pack.inp").write_text("".join(inp))
    (work / "packed.pdb").unlink(missing_ok=True)
    start = time.perf_counter()
    try:
        with open(work / "pack.inp") as stdin:
            proc = subprocess.run(["packmol"], stdin=stdin, capture_output=True, text=True, cwd=work, timeout=600)
        log, status = proc.stdout, proc.returncode
    except subprocess.TimeoutExpired:
        log, status = "", 124
    row = {"wall": time.perf_counter() - start, "grow": None, "status": status, "forced": 0,
           "note": "" if "Success!" in log else ("600 s limit" if status == 124 else "no perfect packing")}
    packed = work / "packed.pdb"
    if not packed.exists():
        return row, None
    xyz = np.array([[float(l[30:38]), float(l[38:46]), float(l[46:54])]
                    for l in packed.read_text().splitlines() if l.startswith(("ATOM", "HETATM"))])
    elements, residues, bonds, offset = [], [], [], 0
    for atoms, count in kinds:
        index = {int(a): k for k, a in enumerate(atoms)}
        local = [(index[i], index[j]) for i, j in grown.bonds if int(i) in index and int(j) in index]
        for _ in range(count):
            elements += [grown.elements[a] for a in atoms]
            residues += [grown.residues[a] for a in atoms]
            bonds += [(i + offset, j + offset) for i, j in local]
            offset += len(atoms)
    cell = Cell(elements, residues, xyz, np.array(bonds, int).reshape(-1, 2), grown.lengths.copy())
    write_mol2(cell, work / "packmol.mol2")
    return row, work / "packmol.mol2"


def fmt(x, spec=".3f"):
    return "-" if x is None else format(x, spec)


def print_rows(name, rows):
    print(f"\n### {name}\n")
    print("| run | atoms | time s | grow s | heavy closest | heavy <2.0 | heavy <1.5 | all closest | all <2.0 "
          "| all <1.5 | H <1.2 | forced | note |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for label, row, judged in rows:
        if judged is None:
            print(f"| {label} | - | {row['wall']:.1f} | - | - | - | - | - | - | - | - | - | "
                  f"{row.get('error', row.get('note', ''))} |")
            continue
        h, a = judged["heavy"], judged["all"]
        print(f"| {label} | {judged['atoms']} | {row['wall']:.1f} | {fmt(row['grow'], '.2f')} | {fmt(h['closest'])} "
              f"| {h['under2']} | {h['under15']} | {fmt(a['closest'])} | {a['under2']} | {a['under15']} "
              f"| {judged['h12']} | {row['forced']} | {row.get('note', '')} |")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cells", default=",".join(CELLS), help="comma-separated: " + ", ".join(CELLS))
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--packmol", action="store_true", help="pack the water box and the electrolyte with Packmol")
    parser.add_argument("--skip-relax", action="store_true")
    parser.add_argument("--zolt-build", default=shutil.which("zolt-build") or
                        str(Path(sys.executable).with_name("zolt-build")))
    parser.add_argument("--keep", help="directory that keeps the MOL2 files and logs")
    args = parser.parse_args()
    cells = [c.strip() for c in args.cells.split(",") if c.strip()]
    unknown = [c for c in cells if c not in CELLS]
    if unknown:
        parser.error(f"unknown cell(s): {', '.join(unknown)}")
    if args.packmol and shutil.which("packmol") is None:
        parser.error("packmol is not on PATH")
    root = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="solution_cells_"))
    root.mkdir(parents=True, exist_ok=True)
    load = os.getloadavg()
    print(f"load average at start: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}; threads {args.threads}")
    for name in cells:
        work = root / name
        work.mkdir(exist_ok=True)
        rows = []
        for relax in [False] + ([] if args.skip_relax else [True]):
            out = work / ("relaxed.mol2" if relax else "built.mol2")
            row = run_build(args.zolt_build, CELLS[name], out, relax, args.threads)
            rows.append(("grow + relax" if relax else "grow", row, judge(out) if row["status"] == 0 else None))
        if args.packmol and name in PACKMOL_CELLS and rows[0][2] is not None:
            row, path = run_packmol(work / "built.mol2", work)
            rows.append(("Packmol", row, judge(path) if path else None))
        print_rows(name, rows)
    load = os.getloadavg()
    print(f"\nload average at end: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")


if __name__ == "__main__":
    main()
