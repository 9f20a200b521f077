#!/usr/bin/env python3
"""LAMMPS time per MD step of one exported UFF cell with four sets of styles, side by side:

- exact, as exported: lj/mdf + coul/dsf, the bonded pairs' Coulomb difference carried by
  bond_style lepton (cell.in.init + cell.in.settings);
- exact, the former way: lj/mdf + lepton/coul with the damped shifted-force expression;
- standard: lj/cut/coul/dsf and harmonic bonds at the same cutoff (not our model: the reference
  for speed);
- production: lj/cut/coul/long at 10 Å with PPPM (cell.in.production).

    python bench/lammps_styles.py cell.data --steps 500

`cell.data` is a UFF export (zolt-build -o cell.data) with its cell.in.* beside it. Each variant
runs NVE from the same velocities in its own LAMMPS process, one after the other; the figures are
LAMMPS's MD loop time per step, wall and CPU (wall times LAMMPS's CPU use, which on a shared
machine is the fairer one).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def loop_ms_per_step(folder, script):
    path = os.path.join(folder, "bench.in")
    with open(path, "w") as f:
        f.write(script)
    run = subprocess.run([os.path.join(os.path.dirname(sys.executable), "lmp"), "-in", path, "-log", "none"],
                         cwd=folder, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stdout[-2000:] + run.stderr[-2000:])
    seconds, steps = re.findall(r"Loop time of ([\d.e+-]+) on \d+ procs for (\d+) steps", run.stdout)[-1]
    cpu = float(re.findall(r"([\d.]+)% CPU use", run.stdout)[-1]) / 100.0
    wall = 1e3 * float(seconds) / int(steps)
    return wall, wall * cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("data")
    parser.add_argument("--steps", type=int, default=500)
    args = parser.parse_args()
    data = os.path.abspath(args.data)
    stem = data[: -len(".data")]
    init, settings, production = (open(stem + s).read() for s in (".in.init", ".in.settings", ".in.production"))
    cutoff = re.search(r"coul/dsf [\d.]+ ([\d.]+)", init).group(1)
    alpha = re.search(r"coul/dsf ([\d.]+)", init).group(1)
    run = f"velocity all create 300 4928459 mom yes rot no dist gaussian\nfix md all nve\nthermo 100\nrun {args.steps}\n"

    # The same bonds as plain harmonic ones, from the production file.
    harmonic = "".join(line + "\n" for line in production.splitlines() if line.startswith(("bond_style", "bond_coeff")))
    # The pair expression of the former export: qi qj (erfc(a r)/r - e_c + f_c (r - rc)).
    rc, a = float(cutoff), float(alpha)
    from math import erfc, exp, pi, sqrt
    e_c = erfc(a * rc) / rc
    f_c = erfc(a * rc) / rc**2 + 2 * a / sqrt(pi) * exp(-a * a * rc * rc) / rc
    lepton = f'qi*qj*(erfc({a}*r)/r+{f_c}*r-{e_c + f_c * rc})'
    former_init = init.replace(f"coul/dsf {alpha} {cutoff}", f"lepton/coul {cutoff}")
    former_settings = settings.replace("pair_coeff * * coul/dsf", f'pair_coeff * * lepton/coul "{lepton}"')
    standard_pairs = "".join(
        line.replace(" lj/mdf", "").split("#")[0] + "\n" for line in settings.splitlines() if " lj/mdf " in line)

    variants = {
        "exact (lj/mdf + coul/dsf + lepton bonds)": f"{init}read_data {data}\n{settings}{run}",
        "exact, former (lj/mdf + lepton/coul)": f"{former_init}read_data {data}\n{former_settings}{harmonic}{run}",
        "standard (lj/cut/coul/dsf, harmonic bonds)": (
            f"{init}read_data {data}\n{settings}{harmonic}pair_style lj/cut/coul/dsf {alpha} {cutoff}\n"
            f"{standard_pairs}{run}"),
        "production (lj/cut/coul/long 10 A + PPPM)": f"{init}read_data {data}\n{settings}{production}{run}",
    }
    with tempfile.TemporaryDirectory() as work:
        times = {name: loop_ms_per_step(work, script) for name, script in variants.items()}
    wall_ref, cpu_ref = times["standard (lj/cut/coul/dsf, harmonic bonds)"]
    for name, (wall, cpu) in times.items():
        print(f"{name:48s} wall {wall:8.2f} ms/step ({wall / wall_ref:.2f}x standard), "
              f"CPU {cpu:8.2f} ms/step ({cpu / cpu_ref:.2f}x standard)")


if __name__ == "__main__":
    main()
