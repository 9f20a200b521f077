"""Times the chain analyses, the binary trajectory readers and gzip reading against MDAnalysis.

Run with a Python that has MDAnalysis (a throwaway virtual environment), giving the Python of the
environment where zolt is installed:

    python bench/compare_polymer_analyses.py --zolt-python .venv/bin/python [--work /tmp/zolt-polymer-bench]

1. A chain trajectory from bench/make_chain_dump.py (1,000 chains of 32 beads: 32,000 atoms, 20
   frames, unsorted atoms, image flags) and its data file; MDAnalysis writes the same frames as
   XTC and DCD, and gzip compresses the dump.
2. Reading: frames/s and MB/s of zolt (the whole file into its trajectory record) against
   MDAnalysis (iterating every frame and touching its positions) for XTC and DCD; zolt's text
   dump plain and gzipped.
3. Analyses on the dump with the data file as topology, each against MDAnalysis where it has one:
   PersistenceLength (<cos θ(s)> along chains), LinearDensity (mass density along z), and the
   end-to-end vectors (MDAnalysis has no such analysis: its unwrapped positions and numpy).
   Printed: time of each (file reading included for both), their ratio and the largest difference.
Times are the best of `--repeat` runs, in processes of their own for zolt.
"""
import argparse
import gzip
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent

# Runs in the zolt environment: times one call, prints {"seconds", "result"} as JSON.
ZOLT_TIMER = r"""
import json, sys, time
import numpy as np
import zolt
kind, path, data, repeat = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
calls = {
    "read": lambda: zolt.compute_density_profile(path, "index 0", bins=1),
    "persistence": lambda: zolt.compute_persistence(path, "not type 0", topology=data),
    "density": lambda: zolt.compute_density_profile(path, "not type 0", bins=BINS, mass=True, topology=data),
    "end_to_end": lambda: zolt.compute_end_to_end(path, "not type 0", topology=data),
}
BINS = int(sys.argv[5]) if len(sys.argv) > 5 else 1
best, result = float("inf"), None
for _ in range(repeat):
    t = time.perf_counter()
    result = calls[kind]()
    best = min(best, time.perf_counter() - t)
out = {k: (v.tolist() if isinstance(v, np.ndarray) else v) for k, v in result.items()}
print(json.dumps({"seconds": best, "result": out}))
"""


def zolt_time(python, kind, path, data, repeat, bins=1):
    out = subprocess.run([python, "-c", ZOLT_TIMER, kind, str(path), str(data), str(repeat), str(bins)],
                         check=True, capture_output=True, text=True, env={**os.environ, "ZOLT_NUM_THREADS": "2"})
    return json.loads(out.stdout.strip().splitlines()[-1])


def best_of(fn, repeat):
    best, value = float("inf"), None
    for _ in range(repeat):
        t = time.perf_counter()
        value = fn()
        best = min(best, time.perf_counter() - t)
    return best, value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zolt-python", required=True)
    parser.add_argument("--work", default="/tmp/zolt-polymer-bench")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    import MDAnalysis as mda
    from MDAnalysis.analysis.lineardensity import LinearDensity
    from MDAnalysis.analysis.polymer import PersistenceLength

    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    dump, data = work / "chains.lammpsdump", work / "chains.data"
    if not dump.exists():
        subprocess.run([sys.executable, str(HERE / "make_chain_dump.py"), str(dump)], check=True)
    gz = work / "chains.lammpsdump.gz"
    if not gz.exists():
        with open(dump, "rb") as src, gzip.open(gz, "wb", compresslevel=6) as dst:
            shutil.copyfileobj(src, dst)
    u = mda.Universe(str(data), str(dump), format="LAMMPSDUMP", unwrap_images=True)
    for ext in ("xtc", "dcd"):
        target = work / f"chains.{ext}"
        if not target.exists():
            with mda.Writer(str(target), u.atoms.n_atoms) as w:
                for _ in u.trajectory:
                    w.write(u.atoms)
    frames = len(u.trajectory)
    print(f"{u.atoms.n_atoms} atoms, {frames} frames; load average {os.getloadavg()[0]:.2f}")

    print("\nReading (best of %d)" % args.repeat)
    print(f"{'file':<24}{'MB':>8}{'zolt fr/s':>12}{'zolt MB/s':>11}{'MDA fr/s':>11}{'MDA MB/s':>10}")
    for name in ("chains.xtc", "chains.dcd", "chains.lammpsdump", "chains.lammpsdump.gz"):
        path = work / name
        mb = path.stat().st_size / 1e6
        z = zolt_time(args.zolt_python, "read", path, data, args.repeat)["seconds"]
        mda_cell = "-"
        if name.endswith(("xtc", "dcd")):
            def read():
                r = mda.Universe(str(data), str(path))
                for ts in r.trajectory:
                    ts.positions.sum()
            m, _ = best_of(read, args.repeat)
            mda_cell = f"{frames / m:>11.1f}{mb / m:>10.1f}"
        print(f"{name:<24}{mb:>8.1f}{frames / z:>12.1f}{mb / z:>11.1f}" + (mda_cell if mda_cell != "-" else f"{'-':>11}{'-':>10}"))

    print("\nAnalyses on the dump with its data file (file reading included)")
    print(f"{'analysis':<14}{'zolt s':>9}{'MDA s':>9}{'ratio':>8}  largest difference")
    # Persistence: <cos θ(s)> of consecutive bonds along every chain.
    z = zolt_time(args.zolt_python, "persistence", dump, data, args.repeat)

    def mda_persistence():
        r = mda.Universe(str(data), str(dump), format="LAMMPSDUMP", unwrap_images=True)
        chains = [res.atoms for res in r.residues]
        return PersistenceLength(chains).run()
    m, p = best_of(mda_persistence, args.repeat)
    ours = np.array(z["result"]["cos_theta"])
    theirs = np.asarray(p.results.bond_autocorrelation)
    k = min(len(ours), len(theirs))
    print(f"{'persistence':<14}{z['seconds']:>9.3f}{m:>9.3f}{m / z['seconds']:>8.1f}  "
          f"<cos θ(s)> {np.abs(ours[:k] - theirs[:k]).max():.2e}; l_p {z['result']['persistence_length']:.3f} "
          f"(fit while <cos> > 0.1) vs {p.results.lp:.3f} (exponential fit of the whole curve)")

    # Density along z in MDAnalysis's bins (about 0.5 Å), mass density with the data file's masses.
    edge = u.dimensions[2]

    def mda_density():
        r = mda.Universe(str(data), str(dump), format="LAMMPSDUMP")
        r.add_TopologyAttr("charges", np.zeros(r.atoms.n_atoms))  # LinearDensity asks for them
        return LinearDensity(r.atoms, grouping="atoms", binsize=0.5).run()
    m, ld = best_of(mda_density, args.repeat)
    theirs = np.asarray(ld.results["z"]["mass_density"])
    z = zolt_time(args.zolt_python, "density", dump, data, args.repeat, len(theirs))
    ours = np.array(z["result"]["density"])
    print(f"{'density':<14}{z['seconds']:>9.3f}{m:>9.3f}{m / z['seconds']:>8.1f}  "
          f"{np.abs(ours - theirs).max():.2e} g/cm³ of {ours.max():.3f} ({len(ours)} bins over {edge:.2f} Å)")

    # End-to-end: first and last atom of every chain from MDAnalysis's unwrapped positions.
    z = zolt_time(args.zolt_python, "end_to_end", dump, data, args.repeat)

    def mda_end_to_end():
        r = mda.Universe(str(data), str(dump), format="LAMMPSDUMP", unwrap_images=True)
        first = np.array([res.atoms.indices[0] for res in r.residues])
        last = np.array([res.atoms.indices[-1] for res in r.residues])
        return np.array([((ts.positions[last] - ts.positions[first]) ** 2).sum(axis=1).mean() for ts in r.trajectory])
    m, r2 = best_of(mda_end_to_end, args.repeat)
    ours = np.array(z["result"]["r2"])
    print(f"{'end-to-end':<14}{z['seconds']:>9.3f}{m:>9.3f}{m / z['seconds']:>8.1f}  "
          f"<R²> per frame {np.abs(ours - r2).max():.2e} Å² of {r2.mean():.1f} (MDA: positions and numpy)")


if __name__ == "__main__":
    main()
