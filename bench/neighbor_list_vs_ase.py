#!/usr/bin/env python3
"""Time zolt's and ASE's neighbour lists on the atoms that bench/neighbor_list_bench.cpp uses, or on given ones.

Without --input, builds random atoms at 0.1 atoms per cubic ångström in a cube (or, with
--triclinic, in the skewed cell of the C++ benchmark) from the same SplitMix64 stream and seed,
so both programs time the same atoms. With --input, reads an .npz file holding `positions`
(N x 3, Å) and `cell` (3 x 3, rows are the lattice vectors a, b, c).

    python bench/neighbor_list_vs_ase.py                     # 10,000 and 100,000 atoms
    python bench/neighbor_list_vs_ase.py --atoms 10000 --save liquid.npz
    python bench/neighbor_list_vs_ase.py --input liquid.npz

Prints, per system, the atom count, the number of pairs i < j found and the best wall times over
--repeat runs of `zolt.System.get_neighbor_list(cutoff)` (a list of (i, j, distance) tuples, i < j)
and of `ase.neighborlist.neighbor_list("ijd", atoms, cutoff)` (arrays of both orderings), and the
ratio ASE time / zolt time (above 1: zolt is faster). Both lists must hold the same pairs.
"""
import argparse
import sys
import time

import numpy as np

NUMBER_DENSITY = 0.1  # atoms per Å^3
SEED = 12345
MASK64 = (1 << 64) - 1


def splitmix64_uniform(seed, count):
    """`count` doubles in [0, 1): the top 53 bits of successive SplitMix64 outputs."""
    with np.errstate(over="ignore"):
        z = np.arange(1, count + 1, dtype=np.uint64) * np.uint64(0x9E3779B97F4A7C15) + np.uint64(seed & MASK64)
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        z = z ^ (z >> np.uint64(31))
    return (z >> np.uint64(11)).astype(np.float64) * 2.0**-53


def random_liquid(n_atoms, triclinic):
    """Positions (N x 3) and cell (rows a, b, c) of the C++ benchmark's system."""
    edge = (n_atoms / NUMBER_DENSITY) ** (1.0 / 3.0)
    a = [edge, 0.0, 0.0]
    b = [0.3 * edge if triclinic else 0.0, edge, 0.0]
    c = [-0.2 * edge if triclinic else 0.0, 0.25 * edge if triclinic else 0.0, edge]
    cell = np.array([a, b, c])
    fractional = splitmix64_uniform(SEED, 3 * n_atoms).reshape(n_atoms, 3)
    return fractional @ cell, cell


def best_time(function, repeat):
    """The best wall time of `repeat` calls and the last result."""
    best = float("inf")
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    return best, result


def time_both(positions, cell, cutoff, repeat):
    import zolt
    from ase import Atoms
    from ase.neighborlist import neighbor_list

    atoms = Atoms(symbols=["O"] * len(positions), positions=positions, cell=cell, pbc=True)
    system = zolt.from_ase(atoms)
    zolt_seconds, pairs = best_time(lambda: system.get_neighbor_list(cutoff), repeat)
    ase_seconds, (i, j, _d) = best_time(lambda: neighbor_list("ijd", atoms, cutoff), repeat)
    upper = i < j
    if sorted(zip(i[upper].tolist(), j[upper].tolist())) != [(a, b) for a, b, _ in pairs]:
        raise SystemExit("zolt and ASE found different pairs")
    return zolt_seconds, ase_seconds, len(pairs)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--input", help=".npz with positions (N x 3) and cell (3 x 3, rows a, b, c)")
    parser.add_argument("--atoms", type=int, nargs="+", default=[10_000, 100_000], help="atom counts to generate")
    parser.add_argument("--triclinic", action="store_true", help="use the skewed cell of the C++ benchmark")
    parser.add_argument("--cutoff", type=float, default=3.0, help="cutoff in Å (default 3.0)")
    parser.add_argument("--repeat", type=int, default=3, help="runs per system; the best is reported")
    parser.add_argument("--save", help="write the generated system to this .npz (one --atoms value)")
    args = parser.parse_args(argv)

    if args.input:
        data = np.load(args.input)
        systems = [(args.input, np.asarray(data["positions"], dtype=float), np.asarray(data["cell"], dtype=float))]
    else:
        shape = "triclinic" if args.triclinic else "cube"
        systems = [(shape, *random_liquid(n, args.triclinic)) for n in args.atoms]
        if args.save:
            if len(systems) != 1:
                parser.error("--save needs exactly one --atoms value")
            np.savez(args.save, positions=systems[0][1], cell=systems[0][2])

    import ase
    import zolt

    print(f"zolt {zolt.__version__}, ase {ase.__version__}, numpy {np.__version__}, cutoff {args.cutoff} Å, "
          f"best of {args.repeat}")
    for label, positions, cell in systems:
        zolt_seconds, ase_seconds, pairs = time_both(positions, cell, args.cutoff, args.repeat)
        print(f"{label}: {len(positions)} atoms, {pairs} pairs (i < j): zolt {zolt_seconds * 1e3:.1f} ms, "
              f"ase {ase_seconds * 1e3:.1f} ms, ase/zolt {ase_seconds / zolt_seconds:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
