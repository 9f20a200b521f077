"""Times zolt-analyze against MDAnalysis and the RDF core against freud on one LJ liquid dump.

Run with a Python that has MDAnalysis, freud-analysis and tidynamics (a throwaway virtual
environment is enough), after building the launcher and the benchmarks:

    cmake -S . -B build/cpp -G Ninja -DZOLT_BUILD_APPS=ON -DZOLT_BUILD_BENCH=ON && cmake --build build/cpp
    python bench/compare_peers.py --build build/cpp [--dump /tmp/lj_liquid.lammpsdump] [--threads 2]

1. End to end, file reading included: `zolt-analyze rdf -q "type 1 with type 2"`, `rdf -q "type 1"`
   and `msd -q "type 1"` against MDAnalysis (InterRDF, 200 bins to 10 Å; EinsteinMSD with FFT).
2. In memory, the same frames: the RDF core (bench/analysis_bench BM_RdfCore) against freud's
   RDF at 1 and `--threads` threads.
3. End to end on a chain trajectory (bench/make_chain_dump.py: unsorted atoms, molecule ids, image
   flags): `zolt-analyze rg` against MDAnalysis (its data file as topology, the dump unwrapped
   through its image flags, `radius_of_gyration` per residue), with the largest difference of the
   per-frame mean Rg. `--skip-lj` runs this part only (no freud needed).
"""
import argparse
import json
import os
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent


def timed(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def zolt_run(launcher, args, threads):
    subprocess.run([str(launcher), "-t", str(threads), *args], check=True, stdout=subprocess.DEVNULL)


def mda_rdf(dump, pair):
    import MDAnalysis as mda
    from MDAnalysis.analysis.rdf import InterRDF

    u = mda.Universe(dump, format="LAMMPSDUMP")
    a = u.select_atoms("type 1")
    if pair:
        InterRDF(a, u.select_atoms("type 2"), nbins=200, range=(0.0, 10.0)).run()
    else:
        InterRDF(a, a, nbins=200, range=(0.0, 10.0), exclusion_block=(1, 1)).run()


def mda_msd(dump):
    import MDAnalysis as mda
    from MDAnalysis.analysis.msd import EinsteinMSD

    u = mda.Universe(dump, format="LAMMPSDUMP")
    EinsteinMSD(u, select="type 1", msd_type="xyz", fft=True).run()


def freud_frames(dump):
    import MDAnalysis as mda

    u = mda.Universe(dump, format="LAMMPSDUMP")
    t1, t2 = u.select_atoms("type 1"), u.select_atoms("type 2")
    return [(ts.dimensions[:3].copy(), t1.positions.copy(), t2.positions.copy()) for ts in u.trajectory]


def freud_rdf(frames, pair):
    import freud

    rdf = freud.density.RDF(bins=200, r_max=10.0)
    for edges, p1, p2 in frames:
        box = freud.box.Box(*edges)
        a = box.wrap(p1 - edges / 2)
        if pair:
            rdf.compute(system=(box, box.wrap(p2 - edges / 2)), query_points=a, reset=False)
        else:
            rdf.compute(system=(box, a), reset=False)


def zolt_rg(launcher, chains, threads, out):
    zolt_run(launcher, ["rg", str(chains), "-q", "not type 0", "-o", str(out)], threads)


def mda_rg(chains):
    """Per frame, the mean over residues (molecules) of the radius of gyration."""
    import MDAnalysis as mda
    import numpy as np

    u = mda.Universe(str(chains.with_suffix(".data")), str(chains), format="LAMMPSDUMP", atom_style="id resid type x y z",
                     unwrap_images=True)
    residues = u.residues
    return np.array([np.mean([r.atoms.radius_of_gyration() for r in residues]) for _ in u.trajectory])


def compare_rg(launcher, chains, threads, repeat):
    import numpy as np

    if not chains.exists():
        subprocess.run([sys.executable, str(HERE / "make_chain_dump.py"), str(chains)], check=True)
    out = chains.with_suffix(".rg.dat")
    print(f"\nRg of every chain per frame, end to end: {chains} ({chains.stat().st_size / 1e6:.1f} MB), best of", repeat)
    ours = {t: timed(lambda: zolt_rg(launcher, chains, t, out), repeat) for t in (1, threads)}
    start = time.perf_counter()
    theirs = mda_rg(chains)
    peer = time.perf_counter() - start
    mean_rg = np.loadtxt(out)[:, 1]
    label = "rg -q 'not type 0'"
    print(f"  {label:30s} zolt {ours[1]:7.2f} s (1 thread) {ours[threads]:7.2f} s ({threads} threads)"
          f" | MDAnalysis {peer:7.2f} s | ratio {peer / ours[1]:6.1f}x / {peer / ours[threads]:6.1f}x")
    print(f"  largest difference of the per-frame mean Rg: {np.max(np.abs(mean_rg - theirs)):.1e} Å"
          f" (files carry 4 decimals)")


def core_rdf_seconds(bench, dump, threads):
    env = dict(os.environ, ZOLT_BENCH_DUMP=str(dump), ZOLT_NUM_THREADS=str(threads))
    out = subprocess.run([str(bench), "--benchmark_filter=BM_RdfCore", "--benchmark_format=json",
                          "--benchmark_min_time=2"], env=env, check=True, capture_output=True, text=True).stdout
    rows = json.loads(out)["benchmarks"]
    return {int(r["name"].split("/")[1]): r["real_time"] / 1e3 for r in rows}


def main():
    parser = argparse.ArgumentParser(description="zolt against MDAnalysis and freud")
    parser.add_argument("--build", default="build/cpp", help="CMake build folder with zolt-analyze and analysis_bench")
    parser.add_argument("--dump", default="/tmp/lj_liquid.lammpsdump")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--chains", default="/tmp/chains.lammpsdump", help="chain dump for the Rg comparison")
    parser.add_argument("--skip-lj", action="store_true", help="only the Rg comparison")
    args = parser.parse_args()

    build = Path(args.build)
    launcher, bench = build / "zolt-analyze", build / "analysis_bench"
    if args.skip_lj:
        compare_rg(launcher, Path(args.chains), args.threads, args.repeat)
        return
    dump = Path(args.dump)
    if not dump.exists():
        subprocess.run([sys.executable, str(HERE / "make_lj_dump.py"), str(dump)], check=True)
    size_mb = dump.stat().st_size / 1e6
    print(f"dump: {dump} ({size_mb:.1f} MB)")

    print("\nend to end (file reading included), best of", args.repeat)
    cases = [
        ("rdf -q 'type 1 with type 2'", ["rdf", str(dump), "-q", "type 1 with type 2"], lambda: mda_rdf(str(dump), True)),
        ("rdf -q 'type 1'", ["rdf", str(dump), "-q", "type 1"], lambda: mda_rdf(str(dump), False)),
        ("msd -q 'type 1'", ["msd", str(dump), "-q", "type 1"], lambda: mda_msd(str(dump))),
    ]
    for label, zolt_args, peer in cases:
        ours = {t: timed(lambda: zolt_run(launcher, zolt_args, t), args.repeat) for t in (1, args.threads)}
        theirs = timed(peer, 1)
        print(f"  {label:30s} zolt {ours[1]:7.2f} s (1 thread) {ours[args.threads]:7.2f} s ({args.threads} threads)"
              f" | MDAnalysis {theirs:7.2f} s | ratio {theirs / ours[1]:6.1f}x / {theirs / ours[args.threads]:6.1f}x")

    print("\nRDF on the same frames in memory, per call over all frames")
    import freud

    frames = freud_frames(str(dump))
    for threads in sorted({1, args.threads}):
        freud.parallel.set_num_threads(threads)
        core = core_rdf_seconds(bench, dump, threads)
        for pair, label in ((True, "type 1 with type 2"), (False, "type 1")):
            theirs = timed(lambda: freud_rdf(frames, pair), args.repeat)
            ours = core[0 if pair else 1]
            print(f"  {label:20s} {threads} thread(s): core {ours:7.3f} s | freud {theirs:7.3f} s | ratio {theirs / ours:5.1f}x")

    compare_rg(launcher, Path(args.chains), args.threads, args.repeat)


if __name__ == "__main__":
    main()
