"""zolt-equilibrate: build a cell from a recipe (or read a MOL2 cell), run a protocol in an engine
until the density has converged, and write the equilibrated cell, the time series and a plot.

Exit status: 0 converged, 3 finished without converging (the cell is written all the same),
1 an engine or input failure, 2 a bad command line, 130 stopped by Ctrl-C (the checkpoint is
kept: the same command continues)."""
import argparse
import os
import shlex
import sys
from dataclasses import fields

from .programs import EngineError
from .protocols import NAMES, ProtocolOptions
from .runner import ENGINES, equilibrate

NOT_CONVERGED = 3

# Help of each protocol option (ProtocolOptions' fields, spelled --name-with-dashes).
OPTION_HELP = {
    "temperature": "target temperature, K (default: the recipe's, else 300)",
    "pressure": "target pressure, atm (default 1)",
    "time_step": "time step, fs (default 2 with bonds to H constrained: openmm, gromacs; 1: lammps)",
    "minimise_steps": "steps of our minimisation before MD (default 300)",
    "nvt_time": "liquid: NVT length, ps (default 20)",
    "hot_temperature": "melt: temperature of the hot NVT stage, K (default T + 150)",
    "hot_time": "melt: length of the hot NVT stage, ps (default 20)",
    "anneal_time": "melt: length of the NPT cooling to T, ps (default 50)",
    "max_temperature": "compress: the scheme's maximum temperature, K (default 1000)",
    "max_pressure": "compress: the scheme's maximum pressure, atm (default 49346, i.e. 50,000 bar)",
    "compress_scale": "compress: factor on the scheme's fixed stage lengths (default 1)",
    "max_time": "ps of MD at most, all stages together (default 2000)",
    "record_interval": "ps between two records of the time series (default 1)",
    "check_interval": "ps between two judgements and checkpoints (default 20)",
    "threshold": "largest relative density drift over the production window (default 0.005)",
    "min_samples": "effective samples the production window must hold (default 20)",
}
INTEGER_OPTIONS = {"minimise_steps"}


def parser():
    p = argparse.ArgumentParser(prog="zolt-equilibrate", description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog=__doc__.split("\n\n", 1)[1])
    p.add_argument("input", help="a recipe (.yaml, .yml; built first, its equilibrate: section gives defaults) "
                                 "or a cell file (.mol2)")
    p.add_argument("-o", "--output", required=True,
                   help="the equilibrated cell; the format follows the suffix (.mol2, .data, .pdb, .gro, .top)")
    p.add_argument("--protocol", choices=NAMES, help="default: liquid")
    p.add_argument("--engine", choices=ENGINES, help="default: openmm")
    for f in fields(ProtocolOptions):
        p.add_argument("--" + f.name.replace("_", "-"), dest=f.name, metavar="N",
                       type=int if f.name in INTEGER_OPTIONS else float, help=OPTION_HELP[f.name])
    p.add_argument("--plot", metavar="FILE", help="draw density and energy against time (.png, .svg, .pdf)")
    p.add_argument("--table", metavar="FILE", help="the time series table (default: OUTPUT's stem + .series.dat)")
    p.add_argument("--run-dir", metavar="DIR", help="engine files and checkpoint (default: OUTPUT's stem + .run)")
    p.add_argument("--fresh", action="store_true", help="start afresh even when the run folder holds a checkpoint")
    p.add_argument("--cutoff", type=float, metavar="A", help="non-bonded cutoff, Å (default: the engine's, 10 with PME)")
    p.add_argument("--platform", help="OpenMM platform (default: the fastest that runs: CUDA, OpenCL, CPU)")
    p.add_argument("--engine-command", metavar="CMD",
                   help="the LAMMPS or GROMACS command, e.g. \"mpirun -np 4 lmp\" (default: lmp, gmx)")
    p.add_argument("--no-dispersion-correction", action="store_true",
                   help="leave out the long-range Lennard-Jones correction (cells with a surface or vacuum)")
    p.add_argument("--threads", type=int, metavar="N", help="CPU threads for the engine")
    p.add_argument("--time-limit", type=float, metavar="S", default=86400.0,
                   help="seconds for one call of an engine program (default 86400)")
    p.add_argument("-q", "--quiet", action="store_true", help="no progress lines")
    return p


def _recipe_settings(path):
    """The recipe's equilibrate: section as keyword arguments, checked."""
    import zolt

    known = {f.name: f for f in fields(ProtocolOptions)}
    out = {}
    for key, text in zolt.recipe_equilibrate_settings(path).items():
        if key in ("protocol", "engine"):
            out[key] = text
        elif key in known:
            try:
                out[key] = int(text) if key in INTEGER_OPTIONS else float(text)
            except ValueError:
                raise ValueError(f"{path}: equilibrate: `{key}` must be a number (got '{text}')") from None
        else:
            raise ValueError(f"{path}: equilibrate: unknown key `{key}` (known: protocol, engine, "
                             f"{', '.join(known)})")
    return out


def _load(path):
    import zolt

    suffix = os.path.splitext(path)[1].lower()
    if suffix in (".yaml", ".yml"):
        return zolt.build_system(path), _recipe_settings(path)
    if suffix == ".mol2":
        return zolt.System.from_file(path), {}
    raise ValueError(f"{path}: expected a recipe (.yaml, .yml) or a cell (.mol2)")


def main(argv=None):
    args = parser().parse_args(argv)
    stem = os.path.splitext(args.output)[0]
    try:
        system, settings = _load(args.input)
        for f in fields(ProtocolOptions):
            if getattr(args, f.name) is not None:
                settings[f.name] = getattr(args, f.name)
        for key in ("protocol", "engine"):
            if getattr(args, key):
                settings[key] = getattr(args, key)
        result = equilibrate(system, run_dir=args.run_dir or stem + ".run", fresh=args.fresh, progress=not args.quiet,
                             cutoff=args.cutoff, platform=args.platform, threads=args.threads,
                             engine_command=shlex.split(args.engine_command) if args.engine_command else None,
                             time_limit=args.time_limit, dispersion_correction=not args.no_dispersion_correction,
                             **settings)
        result.system.to_file(args.output)
        result.write_table(args.table or stem + ".series.dat")
        if args.plot:
            result.plot(args.plot)
    except KeyboardInterrupt:
        print("zolt-equilibrate: stopped; the same command continues from the last checkpoint", file=sys.stderr)
        return 130
    except (EngineError, ValueError, RuntimeError, OSError, ImportError) as error:
        print(f"Error: {error}", file=sys.stderr)
        return 1
    print(result.summary())
    print(f"wrote {args.output} and {args.table or stem + '.series.dat'}" + (f" and {args.plot}" if args.plot else ""))
    return 0 if result.converged else NOT_CONVERGED


if __name__ == "__main__":
    sys.exit(main())
