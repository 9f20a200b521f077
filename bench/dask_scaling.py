"""RDF of copies of one dump: a single process against zolt_dask on a local cluster.

Copies DUMP `--copies` times into a temporary folder, then times the frame index scan (MB/s),
zolt.compute_rdf file after file, and zolt_dask.rdf on a LocalCluster of `--workers` worker
processes, every process using one thread (ZOLT_NUM_THREADS=1 unless set), and prints wall times and the parallel efficiency.

    python bench/make_lj_dump.py /tmp/lj32k.dump
    python bench/dask_scaling.py /tmp/lj32k.dump [--copies 8] [--workers 2] [--frames-per-task 10]
"""
import argparse
import os
import shutil
import tempfile
import time

import numpy as np
from distributed import Client, LocalCluster

# One thread per process (inherited by the workers), so one process is compared with N.
os.environ.setdefault("ZOLT_NUM_THREADS", "1")
import zolt  # noqa: E402
import zolt_dask  # noqa: E402

QUERY = "type 1 with type 2"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dump")
    parser.add_argument("--copies", type=int, default=8)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--frames-per-task", type=int, default=10)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for k in range(args.copies):
            paths.append(os.path.join(folder, f"copy{k}.dump"))
            shutil.copyfile(args.dump, paths[-1])
        size = sum(os.path.getsize(p) for p in paths)

        t0 = time.perf_counter()
        frames = sum(len(zolt.frame_index(p)) for p in paths)
        scan = time.perf_counter() - t0

        t0 = time.perf_counter()
        single = [zolt.compute_rdf(p, QUERY, r_max=10.0, n_bins=200) for p in paths]
        t_single = time.perf_counter() - t0

        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            zolt_dask.rdf(paths[:1], QUERY, r_max=10.0, n_bins=200, client=client, frames_per_task=1000)  # warm-up
            t0 = time.perf_counter()
            spread = zolt_dask.rdf(paths, QUERY, r_max=10.0, n_bins=200, client=client,
                                   frames_per_task=args.frames_per_task)
            t_spread = time.perf_counter() - t0

        part = zolt.rdf_partial(paths[0], QUERY, 10.0, 200, 0, 1)
        t0 = time.perf_counter()
        zolt.rdf_merge([part] * frames)
        t_merge = time.perf_counter() - t0

        worst = max(np.max(np.abs(a[1] - b[1]) / np.maximum(np.abs(b[1]), 1e-300)) for a, b in zip(spread, single))
        print(f"{args.copies} files, {size / 1e6:.0f} MB, {frames} frames")
        print(f"index scan: {scan:.2f} s ({size / 1e6 / scan:.0f} MB/s)")
        print(f"single process: {t_single:.2f} s ({t_single / frames * 1e3:.1f} ms per frame)")
        print(f"LocalCluster({args.workers}): {t_spread:.2f} s, speed-up {t_single / t_spread:.2f}, "
              f"efficiency {t_single / t_spread / args.workers:.0%}; largest relative difference {worst:.1e}")
        print(f"merging {frames} one-frame parts on the client: {t_merge * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
