#!/usr/bin/env python3
"""Densities of built cells under NPT in LAMMPS, GAFF2 beside UFF.

    python bench/gaff2_density.py bench/density_cells/hexane.yaml --force-field gaff2 --steps 50000
    python bench/gaff2_density.py examples/gaff2_polyethylene_melt.yaml --steps 25000 --temperature 450

Runs `zolt-build -r RECIPE --force-field FF --relax -o cell.data` in a temporary folder, then the
generated LAMMPS input with the thermostat replaced by a Nose-Hoover barostat at 1 atm (1 fs steps;
GAFF2 cells run with their production styles: PPPM and SHAKE on water; UFF cells with their own
exact styles). GAFF2 runs add the long-range Lennard-Jones tail correction (`-var tail yes` of the
production input) unless --no-tail is given. Prints the atoms, the run length, the mean and
standard deviation of the density over the second half of the run (the first half counts as
equilibration) and the load average before and after.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("recipe")
    parser.add_argument("--force-field", default="gaff2", choices=["uff", "gaff2"])
    parser.add_argument("--steps", type=int, default=50000)
    parser.add_argument("--temperature", type=float, default=298.0)
    parser.add_argument("--no-tail", action="store_true", help="no long-range Lennard-Jones tail correction")
    parser.add_argument("--keep", help="copy the run folder here")
    parser.add_argument("--bindir", help="folder of zolt-build and lmp (default: this Python's scripts folder)")
    args = parser.parse_args()
    bindir = args.bindir or os.path.dirname(sys.executable)
    env = dict(os.environ, PATH=os.pathsep.join([bindir, os.path.dirname(sys.executable), os.environ.get("PATH", "")]))
    recipe = os.path.abspath(args.recipe)
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as work:
        start = time.perf_counter()
        subprocess.run([shutil.which("zolt-build", path=env["PATH"]), "-r", recipe, "--force-field", args.force_field, "--relax",
                        "-o", "cell.data"], cwd=work, env=env, check=True, stdout=subprocess.DEVNULL)
        built = time.perf_counter() - start
        text = open(os.path.join(work, "cell.in")).read()
        text = re.sub(r"fix nvt all nvt temp .*\n", "fix npt all npt temp ${T} ${T} 100.0 iso 1.0 1.0 1000.0\n", text)
        text = text.replace("thermo_style custom step", "thermo_style custom step density")
        text = text.replace("dump traj", "# dump traj").replace("dump_modify traj", "# dump_modify traj")
        open(os.path.join(work, "npt.in"), "w").write(text)
        start = time.perf_counter()
        run = subprocess.run([shutil.which("lmp", path=env["PATH"]), "-in", "npt.in", "-var", "steps", str(args.steps), "-var", "T",
                              str(args.temperature), "-var", "tail", "no" if args.no_tail else "yes", "-log", "npt.log"], cwd=work, env=env, capture_output=True,
                             text=True)
        ran = time.perf_counter() - start
        log = open(os.path.join(work, "npt.log")).read() if os.path.exists(os.path.join(work, "npt.log")) else ""
        if args.keep:
            shutil.copytree(work, args.keep, dirs_exist_ok=True)
        if run.returncode != 0:
            sys.exit(f"lmp failed:\n{run.stdout[-2000:]}{run.stderr[-2000:]}")
    tail = args.force_field == "gaff2" and not args.no_tail  # UFF runs keep their exact styles
    # The last thermo table is the NPT run.
    tables = re.findall(r"^\s*Step\s+Density.*?\n(.*?)^Loop time", log, re.S | re.M)
    rows = np.array([[float(w) for w in line.split()[:2]] for line in tables[-1].splitlines()
                     if re.match(r"^\s*\d", line)])
    second = rows[rows[:, 0] >= args.steps / 2, 1]
    atoms = re.search(r"(\d+) atoms", log).group(1)
    print(f"{os.path.basename(args.recipe)} {args.force_field}: {atoms} atoms, {args.steps} steps of 1 fs at "
          f"{args.temperature:g} K; density over the second half {second.mean():.4f} +- {second.std():.4f} g/cm^3 "
          f"(build {built:.1f} s, LAMMPS {ran:.0f} s; tail correction {'on' if tail else 'off'}; "
          f"load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after)")


if __name__ == "__main__":
    main()
