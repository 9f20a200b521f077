#!/usr/bin/env python3
"""Equilibrated densities against experiment, melt against compress, and ns/day per engine.

    nice python bench/equilibrate_bench.py density hexane --engine openmm --max-time 300
    nice python bench/equilibrate_bench.py density pe50 --protocol melt --max-time 1000
    nice python bench/equilibrate_bench.py speed --engines openmm lammps gromacs --ps 2

`density CASE` builds the case's GAFF2 cell (AM1-BCC charges), runs the protocol in the engine
until converged or --max-time, and prints the density with its statistical error beside the
experimental one, the simulated and wall time to convergence, ns/day and the load average.
`--start-density` packs the cell at another density (e.g. 0.3 for the low-density start that
`compress` is made for). `speed` times each engine on the GAFF2 polyethylene melt of examples/
(6,040 atoms): a short NVT then NPT run after our minimisation, reporting ns/day of the NPT part.
Each result is also appended as a JSON line to --json (default bench/equilibrate_results.jsonl).
"""
import argparse
import json
import os
import pathlib
import sys
import tempfile
import time

import zolt

ROOT = pathlib.Path(__file__).resolve().parents[1]

# name: (temperature K, experimental density g/cm³, builder arguments, component)
CASES = {
# The counts keep every cell wider than twice the 10 Å cutoff at its equilibrium density.
    "hexane": (298.0, 0.655, dict(density=0.62), ("molecule", "HEX", 60, "CCCCCC")),
    "toluene": (298.0, 0.862, dict(density=0.82), ("molecule", "TOL", 50, "Cc1ccccc1")),
    "pe50": (450.0, 0.77, dict(density=0.75, packing="grow"), ("polymer", "PE", 8, "*CC*", 50)),
}


def build(case, start_density, seed, count=None, charges="am1bcc"):
    _, _, builder_args, component = CASES[case]
    if count:
        component = (*component[:2], count, *component[3:])
    builder_args = dict(builder_args, force_field="gaff2", charges=charges, seed=seed)
    if start_density:
        builder_args["density"] = start_density
    b = zolt.Builder(**builder_args)
    if component[0] == "molecule":
        b.add_molecule_smiles(component[1], component[2], smiles=component[3])
    else:
        b.add_polymer(component[1], component[2], component[4], smiles=component[3])
    return b.build()


def record(args, entry):
    entry.update(load_average=os.getloadavg(), date=time.strftime("%Y-%m-%d %H:%M"))
    print(json.dumps(entry))
    with open(args.json, "a", encoding="utf-8") as handle:
        handle.write(json.dumps(entry) + "\n")


def density(args):
    temperature, experiment, _, _ = CASES[args.case]
    load_before = os.getloadavg()
    cell = build(args.case, args.start_density, args.seed, args.count, args.charges)
    run_dir = args.run_dir or tempfile.mkdtemp(prefix=f"bench-{args.case}-")
    options = dict(record_interval=args.record_interval, check_interval=args.check_interval)
    if args.nvt_time is not None:
        options["nvt_time"] = args.nvt_time
    if args.protocol == "compress":
        options["compress_scale"] = args.compress_scale
    result = cell.equilibrate(protocol=args.protocol, engine=args.engine, temperature=temperature,
                              max_time=args.max_time, run_dir=run_dir, threads=args.threads, **options)
    print(result.summary())
    if args.plot:
        result.plot(args.plot)
    record(args, dict(kind="density", case=args.case, atoms=cell.n_atoms, charges=args.charges, engine=result.engine,
                      platform=result.platform, protocol=args.protocol, start_density=cell.get_density(),
                      density=result.density, error=result.density_error, experiment=experiment,
                      deviation=(result.density - experiment) / experiment, converged=result.converged,
                      production_start_ps=result.judgement.start_time, simulated_ps=result.simulated_time,
                      wall_s=result.wall_time, ns_per_day=result.ns_per_day, load_before=load_before,
                      run_dir=run_dir))


def speed(args):
    os.environ.setdefault("ZOLT_CACHE_DIR", str(pathlib.Path.home() / ".cache" / "zolt"))
    cell = zolt.build_system(str(ROOT / "examples" / "gaff2_polyethylene_melt.yaml"))
    cell.relax(steps=300, verbose=False)
    for engine in args.engines:
        load_before = os.getloadavg()
        with tempfile.TemporaryDirectory() as run_dir:
            # NVT for 0.2 ps (start-up and the first steps), then NPT for --ps: ns/day of the NPT part.
            result = cell.equilibrate(protocol="liquid", engine=engine, temperature=450.0, minimise_steps=0,
                                      nvt_time=0.2, max_time=0.2 + args.ps, record_interval=0.1,
                                      check_interval=args.ps, run_dir=run_dir, threads=args.threads)
        rows = result.table["stage"] == 2
        print(result.summary())
        record(args, dict(kind="speed", engine=engine, platform=result.platform, atoms=cell.n_atoms,
                          time_step_fs=result.time_step, simulated_ps=result.simulated_time, wall_s=result.wall_time,
                          ns_per_day=result.ns_per_day, npt_rows=int(rows.sum()), threads=args.threads,
                          load_before=load_before))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--json", default=str(ROOT / "bench" / "equilibrate_results.jsonl"))
    parser.add_argument("--threads", type=int, default=2)
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("density")
    d.add_argument("case", choices=sorted(CASES))
    d.add_argument("--engine", default="openmm", choices=["openmm", "lammps", "gromacs"])
    d.add_argument("--protocol", default=None, choices=["liquid", "melt", "compress"])
    d.add_argument("--max-time", type=float, default=300.0)
    d.add_argument("--record-interval", type=float, default=1.0)
    d.add_argument("--check-interval", type=float, default=20.0)
    d.add_argument("--compress-scale", type=float, default=1.0)
    d.add_argument("--nvt-time", type=float, help="liquid: NVT length, ps (default: the protocol's)")
    d.add_argument("--start-density", type=float)
    d.add_argument("--seed", type=int, default=11)
    d.add_argument("--charges", default="am1bcc", choices=["am1bcc", "gasteiger"])
    d.add_argument("--count", type=int, help="molecules or chains (default: the case's)")
    d.add_argument("--run-dir")
    d.add_argument("--plot")
    s = sub.add_parser("speed")
    s.add_argument("--engines", nargs="+", default=["openmm", "lammps", "gromacs"])
    s.add_argument("--ps", type=float, default=2.0)
    args = parser.parse_args()
    if args.command == "density":
        args.protocol = args.protocol or ("melt" if args.case == "pe50" else "liquid")
        density(args)
    else:
        speed(args)


if __name__ == "__main__":
    sys.path.insert(0, str(ROOT / "python"))
    main()
