"""Writes a LAMMPS text dump of a Lennard-Jones-like liquid for the benchmarks.

An fcc lattice at liquid-argon density (0.0211 atoms/Å^3) with each atom on a random walk
(0.3 Å per axis and frame), wrapped into the box; two types, 80/20. Default: 20 cells per edge
(32,000 atoms), 50 frames, columns "id type x y z", atoms sorted by id.

    python bench/make_lj_dump.py OUT.lammpsdump [--cells 20] [--frames 50] [--seed 1]
"""
import argparse

import numpy as np


def lj_liquid(cells, frames, seed):
    rng = np.random.default_rng(seed)
    lattice = (4.0 / 0.0211) ** (1.0 / 3.0)
    edge = lattice * cells
    basis = np.array([[0, 0, 0], [0.5, 0.5, 0], [0.5, 0, 0.5], [0, 0.5, 0.5]])
    grid = np.stack(np.meshgrid(*(np.arange(cells),) * 3, indexing="ij"), axis=-1).reshape(-1, 1, 3)
    sites = ((grid + basis).reshape(-1, 3)) * lattice
    types = np.where(rng.random(len(sites)) < 0.8, 1, 2)
    walk = sites.copy()
    for _ in range(frames):
        walk += rng.normal(0.0, 0.3, walk.shape)
        yield edge, types, walk - edge * np.floor(walk / edge)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--cells", type=int, default=20)
    parser.add_argument("--frames", type=int, default=50)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    with open(args.out, "w") as f:
        for step, (edge, types, pos) in enumerate(lj_liquid(args.cells, args.frames, args.seed)):
            n = len(pos)
            f.write(f"ITEM: TIMESTEP\n{step * 100}\nITEM: NUMBER OF ATOMS\n{n}\n")
            f.write(f"ITEM: BOX BOUNDS pp pp pp\n0 {edge:.6f}\n0 {edge:.6f}\n0 {edge:.6f}\n")
            f.write("ITEM: ATOMS id type x y z\n")
            table = np.column_stack([np.arange(1, n + 1), types, pos])
            np.savetxt(f, table, fmt=["%d", "%d", "%.5f", "%.5f", "%.5f"])


if __name__ == "__main__":
    main()
