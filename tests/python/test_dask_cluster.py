"""zolt_dask on a local Dask cluster of two worker processes: frame blocks and atom blocks merged
on the client give the single-process results of compute_rdf, compute_msd and compute_rg."""
import os
import types

import numpy as np
import pytest

import zolt

distributed = pytest.importorskip("distributed")
import zolt_dask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster, set_as_default=False) as c:
            yield c


@pytest.fixture
def chains(examples_dir):
    return examples_dir / "chains_unsorted.dump"


@pytest.fixture
def late_chains(chains, tmp_path):
    """The last six frames of the chain dump as a file of their own."""
    frames = chains.read_text().split("ITEM: TIMESTEP")[1:]
    path = tmp_path / "late.dump"
    path.write_text("".join("ITEM: TIMESTEP" + f for f in frames[5:]))
    return path


def test_partial_results_read_from_an_offset_add_up_to_the_whole(chains):
    index = zolt.frame_index(chains)
    text = chains.read_bytes()
    assert [offset for offset, _ in index] == [i for i in range(len(text)) if text.startswith(b"ITEM: TIMESTEP", i)]
    assert {n for _, n in index} == {200}  # 20 chains of 10 beads
    whole = zolt.rdf_partial(chains, "type 1 with type 2", 4.0, 8, exclude="molecule")
    parts = [zolt.rdf_partial(chains, "type 1 with type 2", 4.0, 8, start=s, stop=s + 4, offset=index[s][0],
                              exclude="molecule") for s in (0, 4, 8)]
    assert [p["frames"] for p in parts] == [4, 4, 3]
    merged = zolt.rdf_merge(parts)
    np.testing.assert_array_equal(merged["counts"], whole["counts"])
    assert merged["counts"].dtype == np.uint64 and merged["frames"] == 11
    r, g = zolt.compute_rdf(chains, "type 1 with type 2", 4.0, 8, exclude="molecule")
    np.testing.assert_allclose(zolt.rdf_from_partial(merged)[1], g, rtol=1e-12)
    with pytest.raises(ValueError, match="different bins"):
        zolt.rdf_merge([whole, zolt.rdf_partial(chains, "type 1 with type 2", 4.0, 9)])


@pytest.mark.parametrize("frames_per_task", [1, 3, 50])
def test_rdf_rg_and_msd_of_one_dump_equal_the_single_process_results(client, chains, frames_per_task):
    r, g = zolt_dask.rdf(chains, "type 1 with type 2", r_max=4.0, n_bins=8, client=client,
                         frames_per_task=frames_per_task, exclude="molecule")
    r0, g0 = zolt.compute_rdf(chains, "type 1 with type 2", r_max=4.0, n_bins=8, exclude="molecule")
    np.testing.assert_array_equal(r, r0)
    np.testing.assert_allclose(g, g0, rtol=1e-12)
    assert g0.max() > 0

    rg = zolt_dask.rg(chains, "not type 0", dt=0.5, client=client, frames_per_task=frames_per_task, start=1, step=2)
    rg0 = zolt.compute_rg(chains, "not type 0", dt=0.5, start=1, step=2)
    for key in ("time", "rg", "rg2", "per_molecule"):
        np.testing.assert_allclose(rg[key], rg0[key], rtol=1e-12)
    assert rg["molecules"] == rg0["molecules"] and rg["per_molecule"].shape == (5, 20)

    msd = zolt_dask.msd(chains, "not type 0", dt=0.5, client=client, atoms_per_task=frames_per_task * 7, start=2,
                        step=3)
    msd0 = zolt.compute_msd(chains, "not type 0", dt=0.5, start=2, step=3)
    np.testing.assert_allclose(msd["time"], msd0["time"], rtol=1e-12)
    np.testing.assert_allclose(msd["msd"], msd0["msd"], rtol=1e-12)


def test_several_dumps_give_one_result_each(client, chains, late_chains, examples_dir):
    liquid = examples_dir / "lj_binary.dump"
    rdfs = zolt_dask.rdf([chains, liquid], "type 1 with type 2", r_max=4.0, n_bins=20, client=client, frames_per_task=2)
    for path, (r, g) in zip([chains, liquid], rdfs):
        np.testing.assert_allclose(g, zolt.compute_rdf(path, "type 1 with type 2", r_max=4.0, n_bins=20)[1], rtol=1e-12)
    msds = zolt_dask.msd([chains, liquid], "type 1", client=client, atoms_per_task=30)
    for path, m in zip([chains, liquid], msds):
        np.testing.assert_allclose(m["msd"], zolt.compute_msd(path, "type 1")["msd"], rtol=1e-12)
    rgs = zolt_dask.rg([chains, late_chains], "not type 0", client=client, frames_per_task=4)
    np.testing.assert_allclose(rgs[1]["rg"], rgs[0]["rg"][5:], rtol=1e-12)
    # Frames are counted within their own file.
    np.testing.assert_array_equal(rgs[1]["time"], np.arange(6.0))


def test_without_a_client_the_tasks_run_in_this_process(chains, data_dir):
    r, g = zolt_dask.rdf([chains], "type 1", r_max=4.0, n_bins=16, frames_per_task=4)[0]
    np.testing.assert_allclose(g, zolt.compute_rdf(chains, "type 1", r_max=4.0, n_bins=16)[1], rtol=1e-12)
    # A .gro file read frame by frame from the offsets of its index.
    water = data_dir / "water_3frames.gro"
    r, g = zolt_dask.rdf(water, "element O", r_max=6.0, n_bins=30, frames_per_task=1, exclude="molecule")
    np.testing.assert_allclose(g, zolt.compute_rdf(water, "element O", r_max=6.0, n_bins=30, exclude="molecule")[1],
                               rtol=1e-12)
    assert g.max() > 1


def test_missing_files_and_ranges_beyond_the_end_fail_on_the_client(client, chains, tmp_path):
    missing = tmp_path / "missing.dump"
    with pytest.raises(RuntimeError, match="missing.dump"):
        zolt_dask.rdf([chains, missing], "type 1", client=client)
    with pytest.raises(ValueError, match="keeps no frame \\(the file holds 11 frames\\)"):
        zolt_dask.rg(chains, "not type 0", client=client, start=11)
    with pytest.raises(ValueError, match="keeps no frame"):
        zolt_dask.msd(chains, "type 1", client=client, start=20, stop=30)
    with pytest.raises(RuntimeError, match="No frames found"):
        zolt.rdf_partial(chains, "type 1", start=11)


def _rdf_partial_dying_once(marker, *args):
    """rdf_partial, except that the first call anywhere ends its worker process abruptly."""
    import os

    if not os.path.exists(marker):
        open(marker, "w").close()
        os._exit(1)
    return zolt.rdf_partial(*args)


def test_a_killed_worker_is_replaced_and_the_result_stays_exact(client, chains, tmp_path, monkeypatch):
    marker = str(tmp_path / "killed")
    functions = {name: getattr(zolt, name) for name in dir(zolt) if not name.startswith("__")}
    functions["rdf_partial"] = lambda *args: _rdf_partial_dying_once(marker, *args)
    monkeypatch.setattr(zolt_dask, "zolt", types.SimpleNamespace(**functions))
    r, g = zolt_dask.rdf(chains, "type 1 with type 2", r_max=4.0, n_bins=8, client=client, frames_per_task=2)
    assert os.path.exists(marker)  # a task did end its worker
    np.testing.assert_allclose(g, zolt.compute_rdf(chains, "type 1 with type 2", r_max=4.0, n_bins=8)[1], rtol=1e-12)
