"""RDF, MSD and radius of gyration of many or large trajectories on a Dask cluster.

Each task reads its own frames straight from the trajectory file, so every worker must see the
files under the same path (a shared filesystem). Partial results are merged on the client: RDF
pair counts add exactly, MSD sums add over blocks of atoms, Rg values are per frame.

With ``client=None`` the default Dask client is used when one exists; without one (or without
Dask installed) the same tasks run one after another in this process.
"""
import os

import numpy as np

import zolt

__all__ = ["rdf", "msd", "rg"]


def _client(client):
    if client is not None:
        return client
    try:
        from distributed import default_client
    except ImportError:
        return None
    try:
        return default_client()
    except ValueError:
        return None


def _run(client, calls, progress=False):
    """Results of (function, args) calls, in order: as Dask tasks when there is a client."""
    if client is None:
        return [function(*args) for function, args in calls]
    futures = [client.submit(function, *args, pure=False) for function, args in calls]
    if progress:
        from distributed import progress as show_progress

        show_progress(futures)
    return client.gather(futures)


def _path_list(paths):
    """([paths as str], True when one path was given rather than a list)."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        return [os.fspath(paths)], True
    paths = [os.fspath(p) for p in paths]
    if not paths:
        raise ValueError("No trajectory files given")
    return paths, False


def _frame_blocks(path, index, start, stop, step, frames_per_task):
    """(start, stop, offset) of each block of at most frames_per_task kept frames."""
    if frames_per_task < 1:
        raise ValueError("frames_per_task must be at least 1")
    kept = range(len(index))[slice(start, stop, step)]
    if len(kept) == 0:
        raise ValueError(f"{path}: the frame range start={start}, stop={stop}, step={step} keeps no frame "
                         f"(the file holds {len(index)} frames)")
    blocks = []
    for k in range(0, len(kept), frames_per_task):
        chunk = kept[k:k + frames_per_task]
        blocks.append((chunk[0], chunk[-1] + 1, index[chunk[0]][0]))
    return blocks


def _indices(client, paths):
    return _run(client, [(zolt.frame_index, (p,)) for p in paths])


def _one_or_list(results, single):
    return results[0] if single else results


def rdf(paths, query, r_max=10.0, n_bins=200, client=None, frames_per_task=50, start=None, stop=None, step=None,
        exclude=None, progress=False):
    """(r, g_r) of each file, as compute_rdf gives it; a list of them when ``paths`` is a list.

    Frames are split into tasks of ``frames_per_task`` frames; the integer pair counts of all
    tasks of a file are summed on the client.
    """
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = [], []
    for p, index in zip(paths, _indices(client, paths)):
        for b_start, b_stop, offset in _frame_blocks(p, index, start, stop, step, frames_per_task):
            calls.append((zolt.rdf_partial, (p, query, r_max, n_bins, b_start, b_stop, step, offset, exclude)))
            owner.append(p)
    parts = _run(client, calls, progress)
    results = [zolt.rdf_from_partial(zolt.rdf_merge([part for part, o in zip(parts, owner) if o == p]))
               for p in paths]
    return _one_or_list(results, single)


def msd(paths, query, max_lag=0, dt=1.0, client=None, atoms_per_task=1000, start=None, stop=None, step=None,
        progress=False):
    """{"time", "msd"} of each file, as compute_msd gives it; a list of them when ``paths`` is a list.

    The group is split into tasks of ``atoms_per_task`` entries; each task reads every kept frame
    of its file (only its atoms are used) and the displacement sums are added on the client.
    """
    if atoms_per_task < 1:
        raise ValueError("atoms_per_task must be at least 1")
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = [], []
    for p, index in zip(paths, _indices(client, paths)):
        b_start, b_stop, offset = _frame_blocks(p, index, start, stop, step, len(index) + 1)[0]
        n_tasks = max(1, -(-index[0][1] // atoms_per_task))
        for k in range(n_tasks):
            last = (k + 1) * atoms_per_task if k + 1 < n_tasks else None  # the last task takes the rest
            calls.append((zolt.msd_partial, (p, query, max_lag, b_start, b_stop, step, offset, k * atoms_per_task, last)))
            owner.append(p)
    parts = _run(client, calls, progress)
    kept_step = 1 if step is None else step
    results = [zolt.msd_from_partial(zolt.msd_merge([part for part, o in zip(parts, owner) if o == p]), dt * kept_step)
               for p in paths]
    return _one_or_list(results, single)


def _join_rg(parts):
    out = {key: np.concatenate([part[key] for part in parts]) for key in ("time", "rg", "rg2", "per_molecule")}
    out["molecules"] = parts[0]["molecules"]
    out["mass_weighted"] = parts[0]["mass_weighted"]
    if any(part["molecules"] != out["molecules"] for part in parts):
        raise ValueError("The molecules of the group differ between frames")
    return out


def rg(paths, query, dt=1.0, client=None, frames_per_task=50, start=None, stop=None, step=None, progress=False):
    """The radius of gyration per frame of each file, as compute_rg gives it; a list of them when
    ``paths`` is a list. Tasks of ``frames_per_task`` frames; their rows are joined in frame order."""
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = [], []
    for p, index in zip(paths, _indices(client, paths)):
        for b_start, b_stop, offset in _frame_blocks(p, index, start, stop, step, frames_per_task):
            calls.append((zolt.rg_partial, (p, query, dt, b_start, b_stop, step, offset)))
            owner.append(p)
    parts = _run(client, calls, progress)
    return _one_or_list([_join_rg([part for part, o in zip(parts, owner) if o == p]) for p in paths], single)
