#!/usr/bin/env python3
"""Builds the copolymer examples with zolt-build, as built and with --relax, and measures them.

For each example and mode: wall and CPU time of the zolt-build run, the closest non-bonded pair
(heavy atoms, and all atoms hydrogens included; pairs more than two bonds apart, minimum image),
the pairs closer than 2.0 and 1.5 Å, and the realised composition line zolt-build prints for a
random copolymer.

Usage: copolymer_examples.py [--zolt-build PATH] [--keep DIR]
"""
import argparse
import os
import re
import resource
import shutil
import subprocess
import tempfile
import time
from collections import defaultdict
from pathlib import Path

import zolt

ROOT = Path(__file__).resolve().parent.parent
EXAMPLES = ["ps_b_pmma_melt.yaml", "sbr_random_melt.yaml"]
SEARCH = 2.5  # Å, beyond the largest threshold reported


def near_in_bonds(bonds, n_atoms):
    """Pairs (i, j), i < j, at most two bonds apart."""
    partners = defaultdict(set)
    for i, j, _ in bonds:
        partners[i].add(j)
        partners[j].add(i)
    near = set()
    for a in range(n_atoms):
        for b in partners[a]:
            near.add((min(a, b), max(a, b)))
            for c in partners[b]:
                if c != a:
                    near.add((min(a, c), max(a, c)))
    return near


def contacts(path):
    system = zolt.System.from_file(str(path))
    elements = system.get_elements()
    near = near_in_bonds(system.get_bonds(), system.n_atoms)
    pairs = [(i, j, d) for i, j, d in system.get_neighbor_list(SEARCH) if (i, j) not in near]
    heavy = [d for i, j, d in pairs if elements[i] != "H" and elements[j] != "H"]
    every = [d for _, _, d in pairs]
    return {
        "heavy_min": min(heavy, default=float("inf")), "all_min": min(every, default=float("inf")),
        "heavy<2.0": sum(d < 2.0 for d in heavy), "heavy<1.5": sum(d < 1.5 for d in heavy),
        "all<2.0": sum(d < 2.0 for d in every), "all<1.5": sum(d < 1.5 for d in every),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolt-build", default=shutil.which("zolt-build") or "zolt-build")
    parser.add_argument("--keep", type=Path)
    args = parser.parse_args()
    folder = args.keep or Path(tempfile.mkdtemp())
    folder.mkdir(parents=True, exist_ok=True)
    print(f"load average {os.getloadavg()[0]:.1f}")
    print(f"{'example':24} {'mode':6} {'wall s':>7} {'cpu s':>7} {'heavy min':>9} {'all min':>8} "
          f"{'h<2.0':>6} {'h<1.5':>6} {'a<2.0':>6} {'a<1.5':>6}")
    for example in EXAMPLES:
        for mode, extra in (("built", []), ("relax", ["--relax"])):
            target = folder / f"{Path(example).stem}_{mode}.mol2"
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            run = subprocess.run([args.zolt_build, "-r", str(ROOT / "examples" / example), "-o", str(target), *extra],
                                 capture_output=True, text=True, check=True)
            wall = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
            c = contacts(target)
            print(f"{example:24} {mode:6} {wall:7.1f} {cpu:7.1f} {c['heavy_min']:9.3f} {c['all_min']:8.3f} "
                  f"{c['heavy<2.0']:6d} {c['heavy<1.5']:6d} {c['all<2.0']:6d} {c['all<1.5']:6d}")
            for line in run.stdout.splitlines():
                if re.match(r"Composition of |Closest non-bonded", line) and mode == "built":
                    print("    " + line)


if __name__ == "__main__":
    main()
