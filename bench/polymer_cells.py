#!/usr/bin/env python3
"""Judges dense polymer cells built by zolt-build, as a simulation would see them.

Every cell of bench/polymer_cells/ is built with `packing: grow` and with `packing: grid` (same
counts and density), each once as built and once with --relax; the same recipe built at
0.02 g/cm^3 (grow) and relaxed gives the energy of the chains relaxed apart from each other.
Each written MOL2 is read here and measured with numpy alone, under minimum image (the cells are
orthorhombic):

  contact   closest non-bonded heavy-atom pair: between molecules (inter) and inside a molecule
            more than three bonds apart (intra), Å; beside them zolt's own figure, which
            zolt-build prints after growing (so before any relaxation)
  <2.0      heavy-atom pairs of those kinds closer than 2.0 Å
  bonds     shortest and longest bond, Å, and bonds outside 0.9-1.8 Å
  pierced   bonds crossing a 5- or 6-membered ring: the bond segment (not a ring bond, no atom
            shared with the ring) crosses one of the triangles centroid + consecutive ring atoms;
            the number of rings follows the slash
  C         characteristic ratio per polymer component: mean over chains of R^2 / (n l^2), with R
            the end-to-end distance of the backbone (the longest shortest path of the chain's
            heavy-atom bond graph, unwrapped through its bonds), n its bonds, l their mean length
  E/atom, Fmax, abnormal, relaxation   from zolt-build's closing relaxation line (kcal/mol,
            kcal/mol/Å, abnormal bonds, how the relaxation stopped and after how many steps)
  dE        E/atom minus E/atom of the chains relaxed apart (row `apart`)
  time      wall time of the zolt-build run (start-up, build, relaxation, writing), s

The large melt is built only (grow and grid), unless --relax-large. If `packmol` is on PATH the
polyethylene melt is also packed with it (tolerance 2.0, 600 s limit; the first chain of the grown
cell is the structure) and judged the same way.

Usage: polymer_cells.py [--cells pe_melt,ps_atactic,...] [--threads 2] [--seed 2024]
                        [--skip-grid] [--relax-large] [--zolt-build PATH] [--keep DIR]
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
from collections import deque
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
RECIPES = HERE / "polymer_cells"
CELLS = ["pe_melt", "pp_syndiotactic", "ps_atactic", "pe_toluene_salt", "pe_large"]
LARGE = "pe_large"
APART_DENSITY = 0.02
CLOSE = 2.0
BOND_RANGE = (0.9, 1.8)
SEARCH_CUTOFF = 4.0
MASSES = {"H": 1.008, "C": 12.011, "N": 14.007, "O": 15.999, "F": 18.998, "Na": 22.990,
          "S": 32.06, "Cl": 35.45, "K": 39.098, "Br": 79.904}
AVOGADRO_SCALE = 0.602214076  # amu/Å^3 -> g/cm^3 divisor

CONTACT_LINE = re.compile(r"Closest non-bonded heavy-atom pair: ([\d.]+|none)")
RELAX_LINE = re.compile(r"Relaxation finished: (\S+) after (\d+) steps; energy (\S+) kcal/mol "
                        r"\((\S+) per atom\), Fmax (\S+) kcal/mol/A, (\d+) abnormal bond")


# ----------------------------------------------------------------------------- reading

class Cell:
    """Atoms, bonds and the orthorhombic cell of one MOL2 file."""

    def __init__(self, elements, residues, positions, bonds, lengths):
        self.elements = elements
        self.residues = residues
        self.positions = positions
        self.bonds = bonds
        self.lengths = lengths

    @property
    def n_atoms(self):
        return len(self.elements)

    def mic(self, d):
        return d - self.lengths * np.round(d / self.lengths)


def element_of(atom_type):
    name = atom_type.split(".")[0]
    name = re.sub(r"[^A-Za-z]", "", name)
    return name[:1].upper() + name[1:].lower()


def read_mol2(path):
    elements, residues, positions, bonds, lengths = [], [], [], [], None
    section = None
    lines = Path(path).read_text().splitlines()
    for k, line in enumerate(lines):
        if line.startswith("@<TRIPOS>"):
            section = line[9:].strip()
            if section == "CRYSIN":
                a, b, c, alpha, beta, gamma = map(float, lines[k + 1].split()[:6])
                if max(abs(alpha - 90), abs(beta - 90), abs(gamma - 90)) > 1e-3:
                    raise SystemExit(f"{path}: cell is not orthorhombic")
                lengths = np.array([a, b, c])
            continue
        fields = line.split()
        if section == "ATOM" and len(fields) >= 6:
            positions.append([float(x) for x in fields[2:5]])
            elements.append(element_of(fields[5]))
            residues.append(fields[7] if len(fields) > 7 else "")
        elif section == "BOND" and len(fields) >= 3:
            bonds.append((int(fields[1]) - 1, int(fields[2]) - 1))
    if lengths is None:
        raise SystemExit(f"{path}: no CRYSIN record")
    return Cell(elements, residues, np.array(positions, float).reshape(-1, 3),
                np.array(bonds, int).reshape(-1, 2), lengths)


# ----------------------------------------------------------------------------- graph

def adjacency(n, bonds):
    neighbors = [[] for _ in range(n)]
    for i, j in bonds:
        neighbors[i].append(j)
        neighbors[j].append(i)
    return neighbors


def molecule_ids(n, bonds):
    parent = np.arange(n)

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for i, j in bonds:
        ri, rj = root(i), root(j)
        if ri != rj:
            parent[max(ri, rj)] = min(ri, rj)
    return np.array([root(i) for i in range(n)])


def close_in_graph(neighbors, heavy):
    """Keys i*n+j (i<j) of heavy-atom pairs at most three bonds apart through heavy atoms."""
    n = len(neighbors)
    keys = []
    for i in np.flatnonzero(heavy):
        seen = {i}
        frontier = [i]
        for _ in range(3):
            nxt = []
            for a in frontier:
                for b in neighbors[a]:
                    if heavy[b] and b not in seen:
                        seen.add(b)
                        nxt.append(b)
            frontier = nxt
        keys.extend(i * n + j for j in seen if j > i)
    return np.unique(np.array(keys, dtype=np.int64))


def bfs_far(neighbors, start, allowed):
    dist = {start: 0}
    prev = {start: -1}
    queue = deque([start])
    last = start
    while queue:
        a = queue.popleft()
        last = a
        for b in neighbors[a]:
            if b in allowed and b not in dist:
                dist[b] = dist[a] + 1
                prev[b] = a
                queue.append(b)
    return last, dist[last], prev


def backbone(neighbors, atoms):
    """Longest shortest path of the graph on `atoms` (exact double sweep for trees)."""
    allowed = set(atoms)
    n_edges = sum(1 for a in atoms for b in neighbors[a] if b in allowed) // 2
    if n_edges == len(atoms) - 1:
        starts = [bfs_far(neighbors, atoms[0], allowed)[0]]
    else:
        starts = atoms
    best = (-1, None, None)
    for s in starts:
        b, d, prev = bfs_far(neighbors, s, allowed)
        if d > best[0]:
            best = (d, b, prev)
    _, end, prev = best
    path = [end]
    while prev[path[-1]] != -1:
        path.append(prev[path[-1]])
    return path


def small_rings(neighbors, sizes=(5, 6)):
    """Simple cycles of the given sizes, each once, as atom lists in ring order."""
    n = len(neighbors)
    degree = np.array([len(x) for x in neighbors])
    alive = degree >= 2
    queue = deque(np.flatnonzero(degree < 2))
    while queue:  # keep the 2-core: leaves and chains hanging off it hold no ring
        a = queue.popleft()
        alive[a] = False
        for b in neighbors[a]:
            if alive[b]:
                degree[b] -= 1
                if degree[b] < 2:
                    alive[b] = False
                    queue.append(b)
    core = [[b for b in neighbors[a] if alive[b]] if alive[a] else [] for a in range(n)]
    longest = max(sizes)
    rings = []
    for s in np.flatnonzero(alive):
        stack = [(s, [s])]
        while stack:
            a, path = stack.pop()
            for b in core[a]:
                if b == s and len(path) in sizes and path[1] < path[-1]:
                    rings.append(path)
                elif b > s and b not in path and len(path) < longest:
                    stack.append((b, path + [b]))
    return rings


# ----------------------------------------------------------------------------- geometry

def pairs_within(cell, idx, cutoff):
    """Pairs (i, j, r), i < j, of the atoms idx closer than cutoff under minimum image."""
    pos = cell.positions[idx]
    lengths = cell.lengths
    n = len(idx)
    bins = np.floor(lengths / cutoff).astype(int)
    if n < 2:
        return np.empty(0, int), np.empty(0, int), np.empty(0)
    if bins.min() < 3:
        ii, jj = np.triu_indices(n, 1)
        chunks = [(ii[k:k + 2_000_000], jj[k:k + 2_000_000]) for k in range(0, len(ii), 2_000_000)]
    else:
        frac = np.mod(pos / lengths, 1.0)
        b3 = np.minimum((frac * bins).astype(int), bins - 1)

        def flat(b):
            return (b[:, 0] * bins[1] + b[:, 1]) * bins[2] + b[:, 2]

        cid = flat(b3)
        order = np.argsort(cid, kind="stable")
        sorted_cid = cid[order]
        all_cells = np.arange(bins.prod())
        first = np.searchsorted(sorted_cid, all_cells, "left")
        count = np.searchsorted(sorted_cid, all_cells, "right") - first
        chunks = []
        for off in np.array(np.meshgrid([-1, 0, 1], [-1, 0, 1], [-1, 0, 1])).reshape(3, -1).T:
            other = flat(np.mod(b3 + off, bins))
            cnt = count[other]
            total = cnt.sum()
            ii = np.repeat(np.arange(n), cnt)
            within = np.arange(total) - np.repeat(np.cumsum(cnt) - cnt, cnt)
            jj = order[np.repeat(first[other], cnt) + within]
            keep = ii < jj
            chunks.append((ii[keep], jj[keep]))
    out_i, out_j, out_r = [], [], []
    for ii, jj in chunks:
        r = np.linalg.norm(cell.mic(pos[jj] - pos[ii]), axis=1)
        keep = r < cutoff
        out_i.append(idx[ii[keep]])
        out_j.append(idx[jj[keep]])
        out_r.append(r[keep])
    i, j, r = np.concatenate(out_i), np.concatenate(out_j), np.concatenate(out_r)
    swap = i > j
    i[swap], j[swap] = j[swap], i[swap]
    return i, j, r


def unwrapped(cell):
    """Positions with every molecule made whole through its bonds."""
    pos = cell.positions.copy()
    neighbors = adjacency(cell.n_atoms, cell.bonds)
    done = np.zeros(cell.n_atoms, bool)
    for root in range(cell.n_atoms):
        if done[root]:
            continue
        done[root] = True
        queue = deque([root])
        while queue:
            a = queue.popleft()
            for b in neighbors[a]:
                if not done[b]:
                    done[b] = True
                    pos[b] = pos[a] + cell.mic(pos[b] - pos[a])
                    queue.append(b)
    return pos


def segment_hits_triangle(p, q, a, b, c, eps=1e-12):
    """Vectorised test: segment p->q crosses triangle (a, b, c) (Moeller-Trumbore)."""
    d = q - p
    e1, e2 = b - a, c - a
    h = np.cross(d, e2)
    det = np.einsum("ij,ij->i", e1, h)
    ok = np.abs(det) > eps
    inv = np.where(ok, 1.0 / np.where(ok, det, 1.0), 0.0)
    s = p - a
    u = inv * np.einsum("ij,ij->i", s, h)
    qv = np.cross(s, e1)
    v = inv * np.einsum("ij,ij->i", d, qv)
    t = inv * np.einsum("ij,ij->i", e2, qv)
    return ok & (u >= 0) & (v >= 0) & (u + v <= 1) & (t >= 0) & (t <= 1)


def pierced_rings(cell, rings):
    """Number of (ring, bond) crossings and the ring count."""
    if not rings:
        return 0
    pos = cell.positions
    a, b = cell.bonds[:, 0], cell.bonds[:, 1]
    bond_vec = cell.mic(pos[b] - pos[a])
    crossings = 0
    for ring in rings:
        ring = np.array(ring)
        local = pos[ring[0]] + cell.mic(pos[ring] - pos[ring[0]])
        centre = local.mean(axis=0)
        start = centre + cell.mic(pos[a] - centre)
        end = start + bond_vec
        near = np.minimum(np.linalg.norm(start - centre, axis=1),
                          np.linalg.norm(end - centre, axis=1)) < 4.0
        near &= ~np.isin(a, ring) & ~np.isin(b, ring)
        p, q = start[near], end[near]
        hit = np.zeros(len(p), bool)
        for k in range(len(ring)):
            tri = [np.broadcast_to(x, p.shape) for x in (centre, local[k], local[(k + 1) % len(ring)])]
            hit |= segment_hits_triangle(p, q, *tri)
        crossings += int(hit.sum())
    return crossings


# ----------------------------------------------------------------------------- measures

def judge(path, polymer_names):
    cell = read_mol2(path)
    n = cell.n_atoms
    heavy = np.array([e != "H" for e in cell.elements])
    neighbors = adjacency(n, cell.bonds)
    mol = molecule_ids(n, cell.bonds)
    result = {"atoms": n}

    mass = sum(MASSES[e] for e in cell.elements)
    result["density"] = mass / (np.prod(cell.lengths) * AVOGADRO_SCALE)

    i, j, r = pairs_within(cell, np.flatnonzero(heavy), SEARCH_CUTOFF)
    inter = mol[i] != mol[j]
    excluded = np.isin(i.astype(np.int64) * n + j, close_in_graph(neighbors, heavy))
    intra = ~inter & ~excluded
    result["inter"] = r[inter].min() if inter.any() else None
    result["intra"] = r[intra].min() if intra.any() else None
    result["close"] = int(((inter | intra) & (r < CLOSE)).sum())

    pos = cell.positions
    bond_len = np.linalg.norm(cell.mic(pos[cell.bonds[:, 1]] - pos[cell.bonds[:, 0]]), axis=1)
    result["bond_min"], result["bond_max"] = bond_len.min(), bond_len.max()
    result["bond_out"] = int(((bond_len < BOND_RANGE[0]) | (bond_len > BOND_RANGE[1])).sum())

    rings = small_rings(neighbors)
    result["rings"] = len(rings)
    result["pierced"] = pierced_rings(cell, rings)

    result["ratio"] = characteristic_ratios(cell, polymer_names, heavy, neighbors, mol)
    return result


def characteristic_ratios(cell, polymer_names, heavy, neighbors, mol):
    """{name: mean over the chains of R^2 / (n l^2)} (see C above), None for a name without chains."""
    ratios = {}
    residues = np.array(cell.residues)
    for name in polymer_names:
        values = []
        for m in np.unique(mol[residues == name]):
            atoms = [int(a) for a in np.flatnonzero((mol == m) & heavy)]
            path = backbone(neighbors, atoms)
            steps = cell.mic(cell.positions[path[1:]] - cell.positions[path[:-1]])
            length = np.linalg.norm(steps, axis=1)
            values.append(np.sum(steps.sum(axis=0) ** 2) / (len(steps) * length.mean() ** 2))
        ratios[name] = float(np.mean(values)) if values else None
    return ratios


# ----------------------------------------------------------------------------- runs

def polymer_names(recipe_text):
    names, current = [], None
    for line in recipe_text.splitlines():
        m = re.match(r"\s*-\s*name:\s*(\S+)", line)
        if m:
            current = m.group(1).strip("\"'")
        elif re.match(r"\s*role:\s*polymer\b", line) and current:
            names.append(current)
    return names


def apart_recipe(recipe_text):
    text = re.sub(r"(?m)^(\s*)density:.*$", rf"\g<1>density: {APART_DENSITY}", recipe_text)
    return re.sub(r"(?m)^\s*cell_shape:.*\n", "", text)


def run_build(zolt_build, recipe, out, packing, relax, args):
    cmd = [zolt_build, "-r", str(recipe), "-o", str(out), "--packing", packing,
           "--seed", str(args.seed), "-t", str(args.threads)]
    if relax:
        cmd.append("--relax")
    start = time.perf_counter()
    proc = subprocess.run(cmd, capture_output=True, text=True)
    wall = time.perf_counter() - start
    log = proc.stdout + proc.stderr
    out.with_suffix(".log").write_text(log)
    row = {"wall": wall, "status": proc.returncode, "warnings": log.count("Warning")}
    m = CONTACT_LINE.search(log)
    row["zolt_contact"] = m.group(1) if m else None
    m = RELAX_LINE.search(log)
    if m:
        row.update(conv=m.group(1), steps=int(m.group(2)), e_atom=float(m.group(4)),
                   fmax=float(m.group(5)), abnormal=int(m.group(6)))
    if proc.returncode != 0:
        tail = log.strip().splitlines()[-1] if log.strip() else ""
        row["error"] = tail
    return row


def run_packmol(recipe_text, work, args):
    """Packmol on the same chains: the first chain of the grown cell, made whole, is the
    structure; the box is [0, L-2]^3 so that periodic images keep the 2 Å tolerance too."""
    count = int(re.search(r"n_chains:\s*(\d+)", recipe_text).group(1))
    grown = read_mol2(work / "grow_built.mol2")
    mol = molecule_ids(grown.n_atoms, grown.bonds)
    atoms = np.flatnonzero(mol == mol[0])
    keep = np.isin(grown.bonds[:, 0], atoms)
    index = np.full(grown.n_atoms, -1)
    index[atoms] = np.arange(len(atoms))
    chain = Cell([grown.elements[k] for k in atoms], [grown.residues[k] for k in atoms],
                 unwrapped(grown)[atoms], index[grown.bonds[keep]], grown.lengths)
    local = chain.positions - chain.positions.min(axis=0)
    with open(work / "chain.pdb", "w") as f:
        for k, (e, x) in enumerate(zip(chain.elements, local)):
            f.write(f"HETATM{k + 1:5d} {e:<4s} MOL A   1    {x[0]:8.3f}{x[1]:8.3f}{x[2]:8.3f}"
                    f"  1.00  0.00          {e:>2s}\n")
        f.write("END\n")
    edge = grown.lengths[0]
    (work / "pack.inp").write_text(
        f"tolerance 2.0\nfiletype pdb\noutput packed.pdb\nseed {args.seed}\n"
        f"structure chain.pdb\n  number {count}\n"
        f"  inside box 0. 0. 0. {edge - 2.0:.4f} {edge - 2.0:.4f} {edge - 2.0:.4f}\nend structure\n")
    (work / "packed.pdb").unlink(missing_ok=True)
    start = time.perf_counter()
    try:
        with open(work / "pack.inp") as inp:
            proc = subprocess.run(["packmol"], stdin=inp, capture_output=True, text=True,
                                  cwd=work, timeout=600)
        log, status = proc.stdout, proc.returncode
    except subprocess.TimeoutExpired:
        log, status = "", 124
    wall = time.perf_counter() - start
    row = {"wall": wall, "status": status,
           "note": "" if "Success!" in log else ("600 s limit" if status == 124 else "no perfect packing")}
    packed = work / "packed.pdb"
    if not packed.exists():
        return row
    xyz = [[float(l[30:38]), float(l[38:46]), float(l[46:54])]
           for l in packed.read_text().splitlines() if l.startswith(("ATOM", "HETATM"))]
    m = chain.n_atoms
    bonds = np.concatenate([chain.bonds + k * m for k in range(count)])
    cell = Cell(chain.elements * count, chain.residues * count, np.array(xyz), bonds,
                np.array([edge] * 3))
    write_mol2(cell, work / "packmol.mol2")
    row["path"] = work / "packmol.mol2"
    return row


def write_mol2(cell, path):
    mol = molecule_ids(cell.n_atoms, cell.bonds)
    with open(path, "w") as f:
        f.write(f"@<TRIPOS>MOLECULE\npacked\n{cell.n_atoms} {len(cell.bonds)} 1 0 0\nSMALL\nNO_CHARGES\n\n")
        f.write("@<TRIPOS>ATOM\n")
        for k, (e, x) in enumerate(zip(cell.elements, cell.positions)):
            f.write(f"{k + 1} {e} {x[0]:.4f} {x[1]:.4f} {x[2]:.4f} {e} {mol[k] + 1} {cell.residues[k]} 0.0\n")
        f.write("@<TRIPOS>BOND\n")
        for k, (a, b) in enumerate(cell.bonds):
            f.write(f"{k + 1} {a + 1} {b + 1} 1\n")
        a, b, c = cell.lengths
        f.write(f"@<TRIPOS>CRYSIN\n{a} {b} {c} 90 90 90 1 1\n")


# ----------------------------------------------------------------------------- report

def fmt(x, spec):
    return "-" if x is None else format(x, spec)


def print_table(name, rows, apart_e):
    cols = ["run", "atoms", "density", "time s", "zolt contact (built)", "inter", "intra >1-4",
            "<2.0", "bond min", "bond max", "bonds out", "pierced/rings", "C", "E/atom", "Fmax",
            "dE/atom", "abnormal", "relaxation"]
    print(f"\n### {name}\n")
    print("| " + " | ".join(cols) + " |")
    print("|" + "---|" * len(cols))
    for label, run, m in rows:
        if m is None:
            print(f"| {label} | failed: {run.get('error', run.get('note', ''))} |" + " |" * (len(cols) - 2))
            continue
        ratio = ", ".join(f"{k} {fmt(v, '.2f')}" for k, v in m["ratio"].items()) or "-"
        e = run.get("e_atom")
        de = None if e is None or apart_e is None or label == "apart" else e - apart_e
        cells = [label, str(m["atoms"]), f"{m['density']:.3f}", f"{run['wall']:.1f}",
                 run.get("zolt_contact") or "-", fmt(m["inter"], ".2f"), fmt(m["intra"], ".2f"),
                 str(m["close"]), f"{m['bond_min']:.3f}", f"{m['bond_max']:.3f}",
                 str(m["bond_out"]), f"{m['pierced']}/{m['rings']}", ratio, fmt(e, ".3f"),
                 fmt(run.get("fmax"), ".2f"), fmt(de, "+.3f"), fmt(run.get("abnormal"), "d"),
                 f"{run['conv']}, {run['steps']} steps" if "conv" in run else "-"]
        print("| " + " | ".join(cells) + " |")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cells", default=",".join(CELLS), help="comma-separated: " + ", ".join(CELLS))
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--seed", type=int, default=2024)
    parser.add_argument("--skip-grid", action="store_true")
    parser.add_argument("--relax-large", action="store_true")
    parser.add_argument("--zolt-build", default=shutil.which("zolt-build") or
                        str(Path(sys.executable).with_name("zolt-build")))
    parser.add_argument("--keep", help="directory that keeps the MOL2 files and logs")
    args = parser.parse_args()

    cells = [c.strip() for c in args.cells.split(",") if c.strip()]
    unknown = [c for c in cells if c not in CELLS]
    if unknown:
        parser.error(f"unknown cell(s): {', '.join(unknown)}")
    if not Path(args.zolt_build).exists():
        parser.error(f"zolt-build not found: {args.zolt_build}")
    root = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="polymer_cells_"))
    root.mkdir(parents=True, exist_ok=True)
    print(f"load average: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}; "
          f"threads {args.threads}; seed {args.seed}")
    have_packmol = shutil.which("packmol") is not None
    if not have_packmol:
        print("packmol is not on PATH: the Packmol row is skipped")

    for name in cells:
        text = (RECIPES / f"{name}.yaml").read_text()
        polymers = polymer_names(text)
        work = root / name
        work.mkdir(exist_ok=True)
        recipe = work / "cell.yaml"
        recipe.write_text(text)
        relax = name != LARGE or args.relax_large
        plan = []
        for packing in ["grow"] + ([] if args.skip_grid else ["grid"]):
            plan.append((packing, packing, recipe, False))
            if relax:
                plan.append((f"{packing} + relax", packing, recipe, True))
        if relax:
            (work / "apart.yaml").write_text(apart_recipe(text))
            plan.append(("apart", "grow", work / "apart.yaml", True))
        rows = []
        for label, packing, rec, with_relax in plan:
            out = work / (label.replace(" + ", "_").replace(" ", "_") + ".mol2")
            if label == packing:
                out = work / f"{packing}_built.mol2"
            run = run_build(args.zolt_build, rec, out, packing, with_relax, args)
            rows.append((label, run, judge(out, polymers) if run["status"] == 0 else None))
        if name == "pe_melt" and have_packmol:
            run = run_packmol(text, work, args)
            label = "packmol" + (f" ({run['note']})" if run.get("note") else "")
            rows.append((label, run, judge(run["path"], polymers) if "path" in run else None))
        apart = next((run.get("e_atom") for label, run, _ in rows if label == "apart"), None)
        print_table(name, rows, apart)
    load = os.getloadavg()
    print(f"\nload average at the end: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}; files in {root}")


if __name__ == "__main__":
    main()
