#!/usr/bin/env python3
"""Time one UFF energy-and-gradient evaluation of RDKit against one serial force evaluation of ours.

The molecules are those of bench/forcefield_bench.cpp (all-trans hexane on a lattice at 0.7 g/cm^3)
in open space. bench/uff_energy_driver.cpp builds them, writes them as MOL2 and times our serial
evaluation at a 6 Å cutoff; this script reads the MOL2 file into RDKit, builds its UFF force field
with a non-bonded threshold of 1.8 (`vdwThresh`: 1.8 times the UFF vdW distance, so 6.9 Å for C-C,
6.0 Å for C-H and 5.2 Å for H-H pairs; its pair list is fixed when the force field is set up) and
times `ff.CalcEnergy()` + `ff.CalcGrad()`.

    cmake -S . -B build/cpp -G Ninja -DZOLT_BUILD_BENCH=ON && cmake --build build/cpp --target uff_energy_driver
    pip install rdkit numpy
    python bench/compare_rdkit_uff.py                       # about 3,000, 5,000 and 10,000 atoms
    python bench/compare_rdkit_uff.py --lattice 3x7 5x7 5x14 7x15 --repeat 10 --rounds 5
    python bench/compare_rdkit_uff.py --neutral             # our side without Coulomb pairs too
    python bench/compare_rdkit_uff.py --relax --lattice 5x7  # System.relax per FIRE step as well

The two programs alternate over --rounds rounds of --repeat evaluations, so that both meet the same
load on a shared machine. Prints, per lattice, the atom count, the best (and median) wall time and
the best thread CPU time of one evaluation, the ratios RDKit / ours and both total energies. The
energies differ by definition: ours scales van der Waals by 0.1 for 1-3 and 0.5 for 1-4 pairs and
adds Coulomb terms; RDKit's UFF skips 1-3 pairs, keeps 1-4 pairs whole and has no Coulomb term.
Larger lattices are skipped once RDKit's force-field set-up took longer than --max-setup seconds.

With --relax the script also times the Python relaxation path per FIRE step: the lattice in its
periodic cell (the driver's --periodic) is read with zolt.System.from_file and relaxed once (to
FRMS convergence, threshold 1.0), written out, and then, alternating over the rounds, each from
that relaxed cell,
`System.relax(steps=--relax-steps, threshold=0, num_threads=1)` (verbose, its report captured;
the run must end on its step limit) is timed
per step beside the driver's serial evaluation of the same relaxed cell (--read, pair list kept).
The relax figure includes everything System.relax does once per call (conversion, typing, the
overlap check, unwrapping), spread over its steps. The ratio to RDKit's evaluation of the open
lattice is RDKit's time per energy-and-gradient call over ours per FIRE step.
"""
import argparse
import contextlib
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_DRIVER = os.path.join(REPO, "build", "cpp", "uff_energy_driver")
# na x nb: na molecules along the chains, nb along each of the other two axes, 20 atoms each.
DEFAULT_LATTICES = ["3x7", "5x7", "4x11"]  # 2,940, 4,900 and 9,680 atoms
NON_BONDED_THRESH = 1.8
OUR_CUTOFF = 6.0


def lattice(text):
    try:
        na, nb = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected NAxNB, got {text!r}") from None
    if na < 1 or nb < 1:
        raise argparse.ArgumentTypeError(f"lattice sizes must be positive, got {text!r}")
    return na, nb


def run_driver(driver, na, nb, repeat, neutral, mol2_path=None, extra=()):
    """Our figures (the driver's JSON line); the driver writes the molecules to mol2_path if given."""
    command = [driver, "--na", str(na), "--nb", str(nb), "--repeat", str(repeat), "--cutoff", str(OUR_CUTOFF)]
    command += ["--mol2", mol2_path] if mol2_path else []
    command += list(extra)
    command += ["--neutral"] if neutral else []
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{driver} failed: {done.stderr.strip()}")
    return json.loads(done.stdout)


def read_ours(mol2_path):
    """Positions of the MOL2 file as written (N x 3)."""
    positions = []
    with open(mol2_path) as handle:
        section = None
        for line in handle:
            if line.startswith("@<TRIPOS>"):
                section = line.strip()
            elif section == "@<TRIPOS>ATOM" and line.strip():
                positions.append([float(v) for v in line.split()[2:5]])
    return np.array(positions)


def rdkit_force_field(mol2_path):
    """RDKit's molecule and UFF force field for the file, and the set-up time in seconds."""
    from rdkit import Chem
    from rdkit.Chem import AllChem

    mol = Chem.MolFromMol2File(mol2_path, sanitize=True, removeHs=False)
    if mol is None:
        sys.exit(f"RDKit could not read {mol2_path}")
    if not AllChem.UFFHasAllMoleculeParams(mol):
        sys.exit("RDKit's UFF lacks parameters for some atoms")
    start = time.perf_counter()
    ff = AllChem.UFFGetMoleculeForceField(mol, vdwThresh=NON_BONDED_THRESH, ignoreInterfragInteractions=False)
    setup = time.perf_counter() - start
    if ff is None:
        sys.exit("RDKit could not set up UFF")
    return mol, ff, setup


def time_rdkit(ff, repeat):
    """Wall and thread CPU times (s) of `repeat` energy plus gradient evaluations, and the energy."""
    energy = ff.CalcEnergy()
    ff.CalcGrad()  # warm-up
    wall, cpu = [], []
    for _ in range(repeat):
        wall0, cpu0 = time.perf_counter(), time.thread_time()
        energy = ff.CalcEnergy()
        gradient = ff.CalcGrad()
        cpu.append(time.thread_time() - cpu0)
        wall.append(time.perf_counter() - wall0)
    assert len(gradient) == 3 * ff.NumPoints()
    return wall, cpu, energy


def compare(driver, na, nb, repeat, rounds, neutral, workdir):
    """Both programs on one lattice, alternating for `rounds` rounds of `repeat` evaluations each,
    so that both meet the same load on a shared machine."""
    mol2_path = os.path.join(workdir, f"hexane_{na}x{nb}.mol2")
    ours = [run_driver(driver, na, nb, repeat, neutral, mol2_path)]
    mol, ff, setup = rdkit_force_field(mol2_path)
    if mol.GetNumAtoms() != ours[0]["atoms"] or mol.GetNumBonds() != ours[0]["bonds"]:
        sys.exit(f"RDKit read {mol.GetNumAtoms()} atoms and {mol.GetNumBonds()} bonds, "
                 f"the driver wrote {ours[0]['atoms']} and {ours[0]['bonds']}")
    shift = np.abs(mol.GetConformer().GetPositions() - read_ours(mol2_path)).max()
    if shift > 1e-4:
        sys.exit(f"RDKit's positions differ from the file by up to {shift} Å")
    rdkit_wall, rdkit_cpu, energy = time_rdkit(ff, repeat)
    for _ in range(rounds - 1):
        ours.append(run_driver(driver, na, nb, repeat, neutral))
        wall, cpu, _energy = time_rdkit(ff, repeat)
        rdkit_wall += wall
        rdkit_cpu += cpu
    return {
        "lattice": f"{na}x{nb}",
        "atoms": ours[0]["atoms"],
        "evaluations": repeat * rounds,
        "rdkit_setup_s": setup,
        "rdkit_best_s": min(rdkit_wall),
        "rdkit_median_s": statistics.median(rdkit_wall),
        "rdkit_best_cpu_s": min(rdkit_cpu),
        "rdkit_energy": energy,
        "ours_best_s": min(o["best_ns"] for o in ours) * 1e-9,
        "ours_first_s": min(o["first_ns"] for o in ours) * 1e-9,
        "ours_median_s": statistics.median(o["median_ns"] for o in ours) * 1e-9,
        "ours_best_cpu_s": min(o["best_cpu_ns"] for o in ours) * 1e-9,
        "ours_energy": ours[0]["energy"],
        "ours_energy_without_coulomb": ours[0]["energy"] - ours[0]["coulomb"],
    }


def relax_per_step(driver, na, nb, repeat, rounds, steps, workdir):
    """System.relax per FIRE step beside the bare serial evaluation of the same relaxed cell,
    alternating over `rounds` rounds: best wall and CPU seconds per step of each."""
    import zolt

    liquid = os.path.join(workdir, f"hexane_{na}x{nb}_cell.mol2")
    relaxed = os.path.join(workdir, f"hexane_{na}x{nb}_relaxed.mol2")
    run_driver(driver, na, nb, 1, False, liquid, ["--periodic"])
    system = zolt.System.from_file(liquid)
    system.relax(steps=3000, threshold=1.0, verbose=False, num_threads=1)
    system.to_file(relaxed)
    relax_wall, relax_cpu, bare_wall, bare_cpu = [], [], [], []
    for _ in range(rounds):
        # Every round starts from the same relaxed cell: relaxing on, the energy soon stalls.
        system = zolt.System.from_file(relaxed)
        # With its report (progress every 10 steps and the closing table, captured here), which
        # also tells that every step ran: a relaxed cell may stop early on a stalled energy.
        report = io.StringIO()
        wall0, cpu0 = time.perf_counter(), time.thread_time()
        with contextlib.redirect_stdout(report):
            system.relax(steps=steps, threshold=0.0, verbose=True, num_threads=1)
        relax_cpu.append((time.thread_time() - cpu0) / steps)
        relax_wall.append((time.perf_counter() - wall0) / steps)
        if "Reason: Max-Iter" not in report.getvalue():
            sys.exit("System.relax stopped before its last step: " + report.getvalue().splitlines()[-6])
        bare = run_driver(driver, na, nb, repeat, False, None, ["--read", relaxed])
        bare_wall.append(bare["best_ns"] * 1e-9)
        bare_cpu.append(bare["best_cpu_ns"] * 1e-9)
    return {"atoms": system.n_atoms, "steps": steps, "relax_best_s": min(relax_wall),
            "relax_median_s": statistics.median(relax_wall), "relax_best_cpu_s": min(relax_cpu),
            "bare_best_s": min(bare_wall), "bare_median_s": statistics.median(bare_wall),
            "bare_best_cpu_s": min(bare_cpu)}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--driver", default=DEFAULT_DRIVER, help=f"the C++ driver (default {DEFAULT_DRIVER})")
    parser.add_argument("--lattice", type=lattice, nargs="+", default=[lattice(t) for t in DEFAULT_LATTICES],
                        metavar="NAxNB", help=f"hexane lattices (default {' '.join(DEFAULT_LATTICES)})")
    parser.add_argument("--repeat", type=int, default=10, help="timed evaluations per program and round (default 10)")
    parser.add_argument("--rounds", type=int, default=3,
                        help="rounds per lattice, alternating between the programs (default 3)")
    parser.add_argument("--max-setup", type=float, default=120.0,
                        help="skip larger lattices once RDKit's set-up took longer (seconds, default 120)")
    parser.add_argument("--neutral", action="store_true",
                        help="zero the partial charges on our side too (RDKit's UFF has no Coulomb term)")
    parser.add_argument("--json", action="store_true", help="print one JSON object per lattice as well")
    parser.add_argument("--relax", action="store_true",
                        help="time System.relax per FIRE step beside the bare evaluation too (needs zolt importable)")
    parser.add_argument("--relax-steps", type=int, default=200, help="FIRE steps per timed System.relax (default 200)")
    args = parser.parse_args(argv)
    if args.repeat < 1 or args.rounds < 1:
        parser.error("--repeat and --rounds must be at least 1")
    if not os.access(args.driver, os.X_OK):
        sys.exit(f"no driver at {args.driver}: build with -DZOLT_BUILD_BENCH=ON or pass --driver")

    import rdkit
    print(f"RDKit {rdkit.__version__}, UFF vdwThresh={NON_BONDED_THRESH}; ours at a {OUR_CUTOFF} Å cutoff, "
          f"{'without' if args.neutral else 'with'} partial charges; serial; {args.rounds} rounds of "
          f"{args.repeat} evaluations each; load average {os.getloadavg()[0]:.2f}")
    print("ms: best wall time (median in brackets); cpu: best thread CPU time; ratio: RDKit / ours; "
          "1st: our first evaluation, which also builds the pair list the later ones reuse")
    print(f"{'lattice':>8} {'atoms':>7} | {'RDKit ms':>16} {'cpu':>7} | {'ours ms':>16} {'cpu':>7} | "
          f"{'ratio':>6} {'cpu':>6} | {'1st ms':>7} | {'RDKit E':>10} {'ours E':>10} {'ours-coul':>10} | {'RDKit setup s':>13}")
    with tempfile.TemporaryDirectory(prefix="uff_compare_") as workdir:
        for na, nb in sorted(args.lattice, key=lambda s: s[0] * s[1] * s[1]):
            r = compare(args.driver, na, nb, args.repeat, args.rounds, args.neutral, workdir)
            ms = lambda key: r[key] * 1e3  # noqa: E731
            print(f"{r['lattice']:>8} {r['atoms']:>7} | "
                  f"{ms('rdkit_best_s'):>7.2f} ({ms('rdkit_median_s'):>6.2f}) {ms('rdkit_best_cpu_s'):>7.2f} | "
                  f"{ms('ours_best_s'):>7.2f} ({ms('ours_median_s'):>6.2f}) {ms('ours_best_cpu_s'):>7.2f} | "
                  f"{r['rdkit_best_s'] / r['ours_best_s']:>5.2f}x {r['rdkit_best_cpu_s'] / r['ours_best_cpu_s']:>5.2f}x | "
                  f"{ms('ours_first_s'):>7.2f} | "
                  f"{r['rdkit_energy']:>10.1f} {r['ours_energy']:>10.1f} {r['ours_energy_without_coulomb']:>10.1f} | "
                  f"{r['rdkit_setup_s']:>13.2f}", flush=True)
            if args.json:
                print(json.dumps(r), flush=True)
            if args.relax:
                x = relax_per_step(args.driver, na, nb, args.relax_steps, args.rounds, args.relax_steps, workdir)
                ms = lambda key: x[key] * 1e3  # noqa: E731
                print(f"{'':>8} {x['atoms']:>7} | periodic, System.relax per FIRE step "
                      f"{ms('relax_best_s'):.2f} ({ms('relax_median_s'):.2f}) ms, cpu {ms('relax_best_cpu_s'):.2f} | "
                      f"bare evaluation {ms('bare_best_s'):.2f} ({ms('bare_median_s'):.2f}) ms, "
                      f"cpu {ms('bare_best_cpu_s'):.2f} | relax / bare {x['relax_best_s'] / x['bare_best_s']:.3f} "
                      f"(cpu {x['relax_best_cpu_s'] / x['bare_best_cpu_s']:.3f}) | "
                      f"RDKit / relax step {r['rdkit_best_s'] / x['relax_best_s']:.2f}x", flush=True)
                if args.json:
                    print(json.dumps(x), flush=True)
            if r["rdkit_setup_s"] > args.max_setup:
                print(f"RDKit's set-up took {r['rdkit_setup_s']:.0f} s: larger lattices skipped")
                break
    print(f"load average after: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
