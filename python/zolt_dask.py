"""Trajectory analyses of many or large trajectories on a Dask cluster.

Each task reads its own frames straight from the trajectory file, so every worker must see the
files under the same path (a shared filesystem). Partial results are merged on the client: RDF
pair counts and density profiles add over blocks of frames, MSD, end-to-end and bond
autocorrelation sums over blocks of atoms, molecules or bonds, Rg values are per frame.

With several files, ``combine=True`` pools them into one result by the same exact merge (replicas
of one system: the same atoms and frame counts); otherwise each file gets its own result.

With ``client=None`` the default Dask client is used when one exists; without one (or without
Dask installed) the same tasks run one after another in this process.
"""
import os

import numpy as np

import zolt

__all__ = ["rdf", "msd", "rg", "end_to_end", "bond_acf", "persistence", "density"]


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


def _results(paths, single, combine, parts, owner, merge, finish):
    """finish(merge(parts)) per file, or of all files pooled when combine is true."""
    if combine:
        return finish(merge(parts))
    return _one_or_list([finish(merge([part for part, o in zip(parts, owner) if o == p])) for p in paths], single)


def _frame_task_calls(client, paths, start, stop, step, frames_per_task, make_args, function):
    """Calls of ``function`` over blocks of frames of every file: make_args(path, start, stop, offset)."""
    calls, owner = [], []
    for p, index in zip(paths, _indices(client, paths)):
        for b_start, b_stop, offset in _frame_blocks(p, index, start, stop, step, frames_per_task):
            calls.append((function, make_args(p, b_start, b_stop, offset)))
            owner.append(p)
    return calls, owner


def _entry_task_calls(client, paths, start, stop, step, per_task, make_args, function):
    """Calls of ``function`` over blocks of ``per_task`` entries (atoms, molecules or bonds, planned
    from the atom count) of every file, each reading every kept frame: make_args(path, start, stop,
    offset, first, last)."""
    if per_task < 1:
        raise ValueError("the entries per task must be at least 1")
    calls, owner = [], []
    for p, index in zip(paths, _indices(client, paths)):
        b_start, b_stop, offset = _frame_blocks(p, index, start, stop, step, len(index) + 1)[0]
        n_tasks = max(1, -(-index[0][1] // per_task))
        for k in range(n_tasks):
            last = (k + 1) * per_task if k + 1 < n_tasks else None  # the last task takes the rest
            calls.append((function, make_args(p, b_start, b_stop, offset, k * per_task, last)))
            owner.append(p)
    return calls, owner


def rdf(paths, query, r_max=10.0, n_bins=200, client=None, frames_per_task=50, start=None, stop=None, step=None,
        exclude=None, progress=False, topology=None, coordination=False, combine=False):
    """(r, g_r) of each file, as compute_rdf gives it ((r, g_r, n_r) with ``coordination``); a list
    of them when ``paths`` is a list, one pooled result with ``combine``.

    Frames are split into tasks of ``frames_per_task`` frames; the integer pair counts of all
    tasks are summed on the client.
    """
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = _frame_task_calls(
        client, paths, start, stop, step, frames_per_task,
        lambda p, a, b, o: (p, query, r_max, n_bins, a, b, step, o, exclude, topology), zolt.rdf_partial)
    parts = _run(client, calls, progress)
    return _results(paths, single, combine, parts, owner, zolt.rdf_merge,
                    lambda part: zolt.rdf_from_partial(part, coordination))


def msd(paths, query, max_lag=0, dt=1.0, client=None, atoms_per_task=1000, start=None, stop=None, step=None,
        progress=False, molecules=False, topology=None, combine=False):
    """{"time", "msd"} of each file, as compute_msd gives it; a list of them when ``paths`` is a
    list, one pooled result with ``combine``.

    The group (its molecules with ``molecules``) is split into tasks of ``atoms_per_task`` entries;
    each task reads every kept frame of its file and the displacement sums are added on the client.
    """
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = _entry_task_calls(
        client, paths, start, stop, step, atoms_per_task,
        lambda p, a, b, o, first, last: (p, query, max_lag, a, b, step, o, first, last, molecules, topology),
        zolt.msd_partial)
    parts = _run(client, calls, progress)
    kept_step = 1 if step is None else step
    return _results(paths, single, combine, parts, owner, zolt.msd_merge,
                    lambda part: zolt.msd_from_partial(part, dt * kept_step))


def _join_rg(parts):
    out = {key: np.concatenate([part[key] for part in parts]) for key in ("time", "rg", "rg2", "per_molecule")}
    out["molecules"] = parts[0]["molecules"]
    out["mass_weighted"] = parts[0]["mass_weighted"]
    if any(part["molecules"] != out["molecules"] for part in parts):
        raise ValueError("The molecules of the group differ between frames")
    return out


def rg(paths, query, dt=1.0, client=None, frames_per_task=50, start=None, stop=None, step=None, progress=False,
       topology=None):
    """The radius of gyration per frame of each file, as compute_rg gives it; a list of them when
    ``paths`` is a list. Tasks of ``frames_per_task`` frames; their rows are joined in frame order."""
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = _frame_task_calls(
        client, paths, start, stop, step, frames_per_task,
        lambda p, a, b, o: (p, query, dt, a, b, step, o, topology), zolt.rg_partial)
    parts = _run(client, calls, progress)
    return _one_or_list([_join_rg([part for part, o in zip(parts, owner) if o == p]) for p in paths], single)


def end_to_end(paths, query, max_lag=0, dt=1.0, r_max=0.0, n_bins=100, client=None, molecules_per_task=200,
               start=None, stop=None, step=None, progress=False, topology=None, combine=False):
    """The compute_end_to_end dict of each file (pooled with ``combine``); tasks of
    ``molecules_per_task`` molecules, each reading every kept frame."""
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = _entry_task_calls(
        client, paths, start, stop, step, molecules_per_task,
        lambda p, a, b, o, first, last: (p, query, max_lag, r_max, n_bins, a, b, step, o, first, last, topology),
        zolt.end_to_end_partial)
    parts = _run(client, calls, progress)
    kept_step = 1 if step is None else step
    return _results(paths, single, combine, parts, owner, zolt.end_to_end_merge,
                    lambda part: zolt.end_to_end_from_partial(part, dt * kept_step))


def bond_acf(paths, query, max_lag=0, dt=1.0, client=None, bonds_per_task=1000, start=None, stop=None, step=None,
             progress=False, topology=None, combine=False):
    """The compute_bond_acf dict of each file (pooled with ``combine``); tasks of ``bonds_per_task``
    bonds, each reading every kept frame."""
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = _entry_task_calls(
        client, paths, start, stop, step, bonds_per_task,
        lambda p, a, b, o, first, last: (p, query, max_lag, a, b, step, o, first, last, topology),
        zolt.bond_acf_partial)
    parts = _run(client, calls, progress)
    kept_step = 1 if step is None else step
    return _results(paths, single, combine, parts, owner, zolt.bond_acf_merge,
                    lambda part: zolt.bond_acf_from_partial(part, dt * kept_step))


def persistence(paths, query, max_separation=0, client=None, frames_per_task=50, start=None, stop=None, step=None,
                progress=False, topology=None, combine=False):
    """The compute_persistence dict of each file (pooled with ``combine``); tasks of
    ``frames_per_task`` frames."""
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = _frame_task_calls(
        client, paths, start, stop, step, frames_per_task,
        lambda p, a, b, o: (p, query, max_separation, a, b, step, o, topology), zolt.persistence_partial)
    parts = _run(client, calls, progress)
    return _results(paths, single, combine, parts, owner, zolt.persistence_merge, zolt.persistence_from_partial)


def density(paths, query, axis="z", bins=100, mass=False, symmetric=False, client=None, frames_per_task=50,
            start=None, stop=None, step=None, progress=False, topology=None, combine=False):
    """The compute_density_profile dict of each file (pooled with ``combine``); tasks of
    ``frames_per_task`` frames."""
    paths, single = _path_list(paths)
    client = _client(client)
    calls, owner = _frame_task_calls(
        client, paths, start, stop, step, frames_per_task,
        lambda p, a, b, o: (p, query, axis, bins, mass, symmetric, a, b, step, o, topology), zolt.density_partial)
    parts = _run(client, calls, progress)
    return _results(paths, single, combine, parts, owner, zolt.density_merge, zolt.density_from_partial)
