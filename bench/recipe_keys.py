#!/usr/bin/env python3
"""Time of zolt-build against the number m of monomer keys of a copolymer recipe.

For each m, two recipes of one component whose input.monomers holds m keys K0 ... K(m-1), each
"*CC*", with a listed sequence of every key once (one chain of degree m):

  refusal     the sequence ends with a key that names no monomer: the time until zolt-build
              refuses it (exit status 1), which needs no template
  build       the sequence as given: the whole build (one template per key, prepared, the chain
              laid out and placed), written to a MOL2 file

The refusal is timed for --refusal-keys, the build (dominated by preparing one template per key)
for the shorter --build-keys. Each row gives wall seconds (best of --repeats), microseconds per
key and the ratio to the row before it: for time linear in m the ratio follows m's (2 for
doubling m), for quadratic time it doubles again. The 1-minute load average before each table is
printed too (the machine may be shared).

Usage: recipe_keys.py [--refusal-keys 2000,4000,8000,16000,32000] [--build-keys 500,1000,2000,4000]
                      [--repeats 3] [--zolt-build PATH]
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path


def recipe(m, unknown):
    keys = [f"K{k}" for k in range(m)]
    monomers = ", ".join(f'{key}: "*CC*"' for key in keys)
    sequence = ", ".join(keys + (["Q"] if unknown else []))
    return ("system: {density: 0.5}\ncomponents:\n"
            f"  - {{name: CP, role: polymer, input: {{monomers: {{{monomers}}}}}, "
            f"polymer_params: {{n_chains: 1, sequence: [{sequence}]}}}}\n")


def best_time(zolt_build, path, out, expect_failure, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        proc = subprocess.run([zolt_build, "-r", str(path), "-o", str(out), "-t", "1"], capture_output=True,
                              text=True)
        elapsed = time.perf_counter() - start
        if (proc.returncode != 0) != expect_failure:
            raise SystemExit(f"{path}: exit status {proc.returncode}\n{proc.stdout[-2000:]}{proc.stderr[-2000:]}")
        if expect_failure and "unknown monomer `Q`" not in proc.stdout + proc.stderr:
            raise SystemExit(f"{path}: refused for another reason\n{proc.stdout[-2000:]}{proc.stderr[-2000:]}")
        best = min(best, elapsed)
    return best


def table(title, zolt_build, keys, unknown, repeats):
    print(f"\n{title} (load average {os.getloadavg()[0]:.2f})\n")
    print("| keys m | wall s | µs per key | ratio |")
    print("|---|---|---|---|")
    previous = None
    with tempfile.TemporaryDirectory() as folder:
        for m in keys:
            path = Path(folder) / f"keys_{m}.yaml"
            path.write_text(recipe(m, unknown))
            t = best_time(zolt_build, path, Path(folder) / "cell.mol2", unknown, repeats)
            ratio = f"{t / previous:.2f}" if previous else "-"
            print(f"| {m} | {t:.3f} | {1e6 * t / m:.0f} | {ratio} |", flush=True)
            previous = t


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--refusal-keys", default="2000,4000,8000,16000,32000")
    parser.add_argument("--build-keys", default="500,1000,2000,4000")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--zolt-build", default=shutil.which("zolt-build"))
    args = parser.parse_args()
    if not args.zolt_build:
        raise SystemExit("zolt-build not found: give --zolt-build PATH")
    print(f"zolt-build: {args.zolt_build}")
    keys = lambda text: [int(k) for k in text.split(",") if k]
    table("Refusal of an unknown key", args.zolt_build, keys(args.refusal_keys), True, args.repeats)
    table("Whole build", args.zolt_build, keys(args.build_keys), False, args.repeats)


if __name__ == "__main__":
    main()
