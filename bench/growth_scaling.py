#!/usr/bin/env python3
"""Growth of the large polyethylene melts on one and two threads: time, memory and quality.

Grows bench/polymer_cells/pe_large.yaml (96,320 atoms) and pe_million.yaml (999,922 atoms) with
`zolt-build --packing grow --seed SEED -t THREADS` under /usr/bin/time -v and prints one table
row per run:

  growth s     the build's own "Finished growth" figure (wall: walk, charges, filling the system)
  wall s, cpu s   the whole run (start-up, growth, closing contact report, writing the MOL2),
               wall and user + system time
  peak MB      maximum resident set size of the run
  back-offs, restarts, loosened   the walk's detours; loosened when some chain needed the
               shortened contact limits (the build's warning)
  heavy        closest non-bonded heavy pair beyond 1-4 and the pairs under 2.0 Å (build's line)
  all          closest pair of all atoms beyond 1-3, Å (build's line)
  C            characteristic ratio of the chains (polymer_cells.py's C), first run of each cell
  load         1-minute load average before the run (the machine may be shared)

The written cells of 1 and 2 threads must be the same file: the table says so per cell.

Usage: growth_scaling.py [--cells pe_large,pe_million] [--threads 1,2] [--repeats 1] [--seed 7]
                         [--zolt-build PATH] [--no-ratio]
Needs numpy.
"""
import argparse
import filecmp
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import numpy as np

import polymer_cells

RECIPES = Path(__file__).resolve().parent / "polymer_cells"
GREW = re.compile(r"Grew \d+ chain\(s\) \((\d+) atoms\) with (\d+) back-off\(s\) and (\d+) restart\(s\)")
FINISHED = re.compile(r"Finished growth \(Total \d+ atoms, ([\d.]+) s\)")
HEAVY = re.compile(r"Closest non-bonded heavy-atom pair: ([\d.]+) A .*pairs under 2.0 A: (\d+)")
ALL = re.compile(r"Closest pair of all atoms beyond 1-3: ([\d.]+) A")
TIME = {"user": r"User time \(seconds\): ([\d.]+)", "sys": r"System time \(seconds\): ([\d.]+)",
        "peak_kb": r"Maximum resident set size \(kbytes\): (\d+)",
        "wall": r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)"}


def seconds(clock):
    value = 0.0
    for part in clock.split(":"):
        value = 60.0 * value + float(part)
    return value


def grow(zolt_build, recipe, out, threads, seed):
    load = os.getloadavg()[0]
    cmd = ["/usr/bin/time", "-v", zolt_build, "-r", str(recipe), "-o", str(out), "--packing", "grow",
           "--seed", str(seed), "-t", str(threads)]
    proc = subprocess.run(cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed:\n{proc.stdout[-2000:]}\n{proc.stderr[-2000:]}")
    log, usage = proc.stdout, proc.stderr
    row = {"load": load, "loosened": "Warning: some chains found room only" in log}
    atoms, row["back_offs"], row["restarts"] = (int(g) for g in GREW.search(log).groups())
    row["atoms"] = atoms
    row["growth"] = float(FINISHED.search(log).group(1))
    heavy = HEAVY.search(log)
    row["heavy"], row["under"] = float(heavy.group(1)), int(heavy.group(2))
    row["all"] = float(ALL.search(log).group(1))
    found = {key: re.search(pattern, usage).group(1) for key, pattern in TIME.items()}
    row["cpu"] = float(found["user"]) + float(found["sys"])
    row["wall"] = seconds(found["wall"])
    row["peak_mb"] = int(found["peak_kb"]) / 1024.0
    return row


def chain_ratio(path):
    cell = polymer_cells.read_mol2(path)
    heavy = np.array([e != "H" for e in cell.elements])
    neighbors = polymer_cells.adjacency(cell.n_atoms, cell.bonds)
    mol = polymer_cells.molecule_ids(cell.n_atoms, cell.bonds)
    return polymer_cells.characteristic_ratios(cell, ["PE"], heavy, neighbors, mol)["PE"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cells", default="pe_large,pe_million")
    parser.add_argument("--threads", default="1,2")
    parser.add_argument("--repeats", type=int, default=1)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--zolt-build", default=shutil.which("zolt-build"))
    parser.add_argument("--no-ratio", action="store_true")
    args = parser.parse_args()
    print("| cell | threads | atoms | growth s | wall s | cpu s | peak MB | back-offs | restarts | loosened "
          "| heavy Å (<2.0) | all Å | C | load |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for name in (c.strip() for c in args.cells.split(",")):
            outputs = {}
            for threads in (int(t) for t in args.threads.split(",")):
                for repeat in range(args.repeats):
                    out = Path(work) / f"{name}_{threads}_{repeat}.mol2"
                    row = grow(args.zolt_build, RECIPES / f"{name}.yaml", out, threads, args.seed)
                    ratio = "-"
                    if not outputs and not args.no_ratio:
                        ratio = f"{chain_ratio(out):.2f}"
                    outputs.setdefault(threads, out)
                    print(f"| {name} | {threads} | {row['atoms']} | {row['growth']:.2f} | {row['wall']:.1f} "
                          f"| {row['cpu']:.1f} | {row['peak_mb']:.0f} | {row['back_offs']} | {row['restarts']} "
                          f"| {'yes' if row['loosened'] else 'no'} | {row['heavy']:.3f} ({row['under']}) "
                          f"| {row['all']:.3f} | {ratio} | {row['load']:.2f} |", flush=True)
            files = list(outputs.values())
            same = all(filecmp.cmp(files[0], f, shallow=False) for f in files[1:])
            print(f"| {name} | cells of threads {args.threads}: {'identical' if same else 'DIFFERENT'} "
                  "| | | | | | | | | | | | |", flush=True)


if __name__ == "__main__":
    main()
