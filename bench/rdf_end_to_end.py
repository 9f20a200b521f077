"""Times one RDF end to end (file reading included) with zolt-analyze, MDAnalysis and freud, alternating.

Each round runs every tool once, in turn, so that a change of load on a shared machine touches
all of them alike; the best of the rounds is reported, as CPU time (all threads of the process)
and wall time, with the load average before and after. Every tool uses one thread.

- zolt: `zolt-analyze -t 1 rdf DUMP -q "type 1 with type 2" --rmax 10 --bins 200`.
- MDAnalysis: the dump read by MDAnalysis, `InterRDF(type 1, type 2, nbins=200, range=(0, 10))`.
- freud: the dump read by MDAnalysis, `freud.density.RDF(bins=200, r_max=10)` per frame.

Run with a Python that has MDAnalysis and freud-analysis (a throwaway virtual environment is
enough: `pip install MDAnalysis freud-analysis`), after building zolt-analyze:

    python bench/rdf_end_to_end.py --zolt build/bench/zolt-analyze [--dump /tmp/lj_liquid.lammpsdump]
        [--rounds 3] [--zolt-before OTHER/zolt-analyze]

`--zolt-before` adds a second zolt-analyze (an earlier build) to every round. The g(r) of each
peer is compared with zolt's (largest difference over the bins).
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent


def zolt_rdf(launcher, dump, out):
    """CPU and wall seconds of one zolt-analyze run; its g(r)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([str(launcher), "-t", "1", "rdf", str(dump), "-q", "type 1 with type 2", "--rmax", "10",
                    "--bins", "200", "-o", str(out)], check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, wall, np.loadtxt(out)[:, 1]


def in_process(fn):
    start_cpu, start = time.process_time(), time.perf_counter()
    result = fn()
    return time.process_time() - start_cpu, time.perf_counter() - start, result


def mda_rdf(dump):
    import MDAnalysis as mda
    from MDAnalysis.analysis.rdf import InterRDF

    u = mda.Universe(str(dump), format="LAMMPSDUMP")
    rdf = InterRDF(u.select_atoms("type 1"), u.select_atoms("type 2"), nbins=200, range=(0.0, 10.0)).run()
    return rdf.results.rdf


def freud_rdf(dump):
    import freud
    import MDAnalysis as mda

    u = mda.Universe(str(dump), format="LAMMPSDUMP")
    t1, t2 = u.select_atoms("type 1"), u.select_atoms("type 2")
    rdf = freud.density.RDF(bins=200, r_max=10.0)
    for ts in u.trajectory:
        edges = ts.dimensions[:3]
        box = freud.box.Box(*edges)
        rdf.compute(system=(box, box.wrap(t2.positions - edges / 2)), query_points=box.wrap(t1.positions - edges / 2),
                    reset=False)
    return np.asarray(rdf.rdf)


def main():
    parser = argparse.ArgumentParser(description="zolt-analyze rdf against MDAnalysis and freud, alternating")
    parser.add_argument("--zolt", default="build/bench/zolt-analyze")
    parser.add_argument("--zolt-before", help="an earlier zolt-analyze, timed in the same rounds")
    parser.add_argument("--dump", default="/tmp/lj_liquid.lammpsdump")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    import freud

    freud.parallel.set_num_threads(1)
    dump = Path(args.dump)
    if not dump.exists():
        subprocess.run([sys.executable, str(HERE / "make_lj_dump.py"), str(dump)], check=True)
    print(f"dump: {dump} ({dump.stat().st_size / 1e6:.1f} MB), {args.rounds} rounds, one thread each")
    print("load average at the start: {:.2f} {:.2f} {:.2f}".format(*os.getloadavg()))
    tools = {"zolt": None}
    if args.zolt_before:
        tools["zolt (before)"] = None
    tools.update({"MDAnalysis InterRDF": None, "MDAnalysis reading + freud RDF": None})
    best = {name: (float("inf"), float("inf")) for name in tools}
    with tempfile.TemporaryDirectory() as tmp:
        runs = {
            "zolt": lambda: zolt_rdf(args.zolt, dump, Path(tmp) / "now.dat"),
            "zolt (before)": lambda: zolt_rdf(args.zolt_before, dump, Path(tmp) / "before.dat"),
            "MDAnalysis InterRDF": lambda: in_process(lambda: mda_rdf(dump)),
            "MDAnalysis reading + freud RDF": lambda: in_process(lambda: freud_rdf(dump)),
        }
        for round_ in range(args.rounds):
            for name in tools:
                cpu, wall, g = runs[name]()
                tools[name] = g
                best[name] = (min(best[name][0], cpu), min(best[name][1], wall))
                print(f"  round {round_ + 1}: {name:32s} CPU {cpu:8.2f} s  wall {wall:8.2f} s", flush=True)
    print("load average at the end: {:.2f} {:.2f} {:.2f}".format(*os.getloadavg()))
    ours_cpu, ours_wall = best["zolt"]
    print(f"\nbest of {args.rounds}           CPU s    wall s   CPU ratio to zolt   largest |g(r) - zolt's|")
    for name, (cpu, wall) in best.items():
        diff = np.max(np.abs(tools[name] - tools["zolt"]))
        print(f"  {name:32s} {cpu:8.2f} {wall:8.2f}   {cpu / ours_cpu:8.1f}x          {diff:.1e}")


if __name__ == "__main__":
    main()
