"""Writes a LAMMPS text dump of bead-spring chains, and the matching data file, for the benchmarks.

Random-walk chains (bond 1.5 Å) at 0.03 beads/Å^3, each bead jiggling by 0.2 Å per axis and frame
around its chain; coordinates wrapped into the box with image flags, atoms in a new random order in
every frame (as LAMMPS writes them without `dump_modify sort`). Default: 1,000 chains of 32 beads
(32,000 atoms), 20 frames, columns "id mol type x y z ix iy iz"; bead types 1 (chain ends) and 2.

    python bench/make_chain_dump.py OUT.lammpsdump [--chains 1000] [--beads 32] [--frames 20] [--seed 1]

The data file (OUT with the suffix .data) holds the molecule ids for tools that take their
topology from one.
"""
import argparse
from pathlib import Path

import numpy as np


def chains(n_chains, beads, frames, seed):
    rng = np.random.default_rng(seed)
    edge = (n_chains * beads / 0.03) ** (1.0 / 3.0)
    steps = rng.normal(size=(n_chains, beads, 3))
    steps *= 1.5 / np.linalg.norm(steps, axis=2, keepdims=True)
    steps[:, 0] = rng.uniform(0.0, edge, (n_chains, 3))
    rest = np.cumsum(steps, axis=1).reshape(-1, 3)
    types = np.where(np.isin(np.arange(beads), [0, beads - 1]), 1, 2)
    types = np.tile(types, n_chains)
    mol = np.repeat(np.arange(1, n_chains + 1), beads)
    for _ in range(frames):
        x = rest + rng.normal(0.0, 0.2, rest.shape)
        image = np.floor(x / edge).astype(int)
        yield edge, mol, types, x - image * edge, image


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--chains", type=int, default=1000)
    parser.add_argument("--beads", type=int, default=32)
    parser.add_argument("--frames", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = np.random.default_rng(args.seed + 1)
    with open(args.out, "w") as out:
        for step, (edge, mol, types, x, image) in enumerate(chains(args.chains, args.beads, args.frames, args.seed)):
            n = len(x)
            order = rng.permutation(n)
            out.write(f"ITEM: TIMESTEP\n{step * 1000}\nITEM: NUMBER OF ATOMS\n{n}\nITEM: BOX BOUNDS pp pp pp\n"
                      + f"0 {edge:.6f}\n" * 3 + "ITEM: ATOMS id mol type x y z ix iy iz\n")
            rows = np.column_stack([order + 1, mol[order], types[order], x[order], image[order]])
            np.savetxt(out, rows, fmt="%d %d %d %.5f %.5f %.5f %d %d %d")
            if step == 0:
                first = (edge, mol, types, x, image)
    edge, mol, types, x, image = first
    n = len(x)
    lines = [f"chains for the benchmarks\n\n{n} atoms\n2 atom types\n\n"]
    lines += [f"0 {edge:.6f} {lo}lo {lo}hi\n" for lo in "xyz"]
    lines += ["\nMasses\n\n1 1.0\n2 1.0\n\nAtoms # molecular\n\n"]
    lines += [f"{i + 1} {mol[i]} {types[i]} {x[i, 0]:.5f} {x[i, 1]:.5f} {x[i, 2]:.5f} {image[i, 0]} {image[i, 1]} {image[i, 2]}\n"
              for i in range(n)]
    Path(args.out).with_suffix(".data").write_text("".join(lines))


if __name__ == "__main__":
    main()
