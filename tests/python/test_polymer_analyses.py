"""The chain analyses, density profiles, topologies and plots on the LAMMPS chain sample, checked
against numpy computations on the same numbers, and their partial forms merged as zolt_dask does."""
import numpy as np
import pytest

import zolt
import zolt_dask
from test_trajectory_analysis import read_dump, unwrapped


@pytest.fixture
def chains(examples_dir):
    return examples_dir / "chains_unsorted.dump"


@pytest.fixture
def chain_frames(chains):
    frames = read_dump(chains)
    return frames, unwrapped(frames), frames[0]["mol"].astype(int)


def test_end_to_end_matches_numpy(chains, chain_frames):
    frames, x, mol = chain_frames
    first = np.array([np.flatnonzero(mol == m)[0] for m in range(1, 21)])
    last = np.array([np.flatnonzero(mol == m)[-1] for m in range(1, 21)])
    R = x[:, last] - x[:, first]  # (F, 20, 3)
    out = zolt.compute_end_to_end(chains, "not type 0", dt=0.5, r_max=20.0, n_bins=40)
    np.testing.assert_allclose(out["r2"], (R ** 2).sum(axis=2).mean(axis=1), rtol=1e-10)
    np.testing.assert_allclose(out["time"], 0.5 * np.arange(11))
    F = len(frames)
    acf = [np.mean((R[: F - a] * R[a:]).sum(axis=2)) for a in range(F)]
    np.testing.assert_allclose(out["acf"], np.array(acf) / np.mean((R ** 2).sum(axis=2)), rtol=1e-9, atol=1e-12)
    counts, edges = np.histogram(np.linalg.norm(R, axis=2), bins=40, range=(0, 20))
    np.testing.assert_allclose(out["p"], counts / (R.shape[0] * R.shape[1] * 0.5), rtol=1e-12)
    # Only the ends matter: the two type 1 atoms of each chain give the same vectors.
    np.testing.assert_allclose(zolt.compute_end_to_end(chains, "type 1")["r2"], out["r2"], rtol=1e-12)


def test_molecule_msd_matches_numpy(chains, chain_frames):
    _, x, mol = chain_frames
    com = np.stack([x[:, mol == m].mean(axis=1) for m in range(1, 21)], axis=1)
    out = zolt.compute_msd(chains, "not type 0", molecules=True, step=2)
    c = com[::2]
    expected = [0.0] + [np.mean(((c[a:] - c[:-a]) ** 2).sum(axis=2)) for a in range(1, len(c))]
    np.testing.assert_allclose(out["msd"], expected, rtol=1e-9)
    np.testing.assert_allclose(out["time"], 2.0 * np.arange(len(c)))


def test_bond_orientation_and_persistence_match_numpy(chains, chain_frames, examples_dir):
    frames, x, mol = chain_frames
    box = frames[0]["box"]
    bonds = np.array([(i, i + 1) for i in range(199) if mol[i] == mol[i + 1]])
    b = x[:, bonds[:, 1]] - x[:, bonds[:, 0]]
    b -= box * np.round(b / box)
    u = b / np.linalg.norm(b, axis=2, keepdims=True)
    out = zolt.compute_bond_acf(chains, "not type 0", max_lag=5, topology=examples_dir / "chains.data")
    F = len(frames)
    dots = [(u[: F - a] * u[a:]).sum(axis=2) for a in range(6)]
    np.testing.assert_allclose(out["p1"], [d.mean() for d in dots], rtol=1e-9)
    np.testing.assert_allclose(out["p2"], [(1.5 * d ** 2 - 0.5).mean() for d in dots], rtol=1e-9, atol=1e-12)

    per = zolt.compute_persistence(chains, "not type 0")
    chains_u = u.reshape(F, 20, 9, 3)
    cos = [(chains_u[:, :, : 9 - s] * chains_u[:, :, s:]).sum(axis=3).mean() for s in range(9)]
    np.testing.assert_allclose(per["cos_theta"], cos, rtol=1e-9, atol=1e-12)
    assert per["bond_length"] == pytest.approx(np.linalg.norm(b, axis=2).mean(), rel=1e-12)
    assert per["fit_points"] >= 1 and per["persistence_length"] > 0


def test_density_profile_matches_numpy(chains, chain_frames):
    frames, _, _ = chain_frames
    z = np.concatenate([f["z"][f["type"] == 2] for f in frames])
    counts, _ = np.histogram(z % 12.0, bins=12, range=(0, 12))
    out = zolt.compute_density_profile(chains, "type 2", axis="z", bins=12)
    np.testing.assert_allclose(out["position"], np.arange(12) + 0.5)
    np.testing.assert_allclose(out["density"], counts / (len(frames) * 144.0), rtol=1e-12)
    with pytest.raises(ValueError, match="axis"):
        zolt.compute_density_profile(chains, "type 2", axis="w")


def test_coordination_number_counts_neighbours(chains, chain_frames):
    r, g, n = zolt.compute_rdf(chains, "type 1 with type 2", r_max=3.0, n_bins=30, coordination=True)
    assert len(n) == 30 and np.all(np.diff(n) >= 0)
    frames, _, _ = chain_frames
    # n at the last bin edge: type 2 atoms within 3 of a type 1 atom, counted by hand in frame 0 only.
    one = zolt.compute_rdf(chains, "type 1 with type 2", r_max=3.0, n_bins=30, stop=1, coordination=True)[2]
    f = frames[0]
    p = np.stack([f["x"], f["y"], f["z"]], axis=1)
    a, b = p[f["type"] == 1], p[f["type"] == 2]
    d = a[:, None] - b[None]
    d -= 12.0 * np.round(d / 12.0)
    assert one[-1] == pytest.approx((np.linalg.norm(d, axis=2) < 3.0).sum() / len(a), rel=1e-12)


def test_partials_merge_to_the_whole_and_replicas_pool(chains, examples_dir):
    whole = zolt.compute_end_to_end(chains, "not type 0", max_lag=4, dt=0.5)
    split = zolt_dask.end_to_end(chains, "not type 0", max_lag=4, dt=0.5, molecules_per_task=7)
    for key in ("r2", "acf", "p", "lag_time"):
        np.testing.assert_allclose(split[key], whole[key], rtol=1e-10)
    pooled = zolt_dask.end_to_end([chains, chains], "not type 0", max_lag=4, dt=0.5, combine=True)
    np.testing.assert_allclose(pooled["acf"], whole["acf"], rtol=1e-10)

    acf = zolt_dask.bond_acf(chains, "not type 0", max_lag=3, bonds_per_task=50)
    np.testing.assert_allclose(acf["p2"], zolt.compute_bond_acf(chains, "not type 0", max_lag=3)["p2"], rtol=1e-9)
    per = zolt_dask.persistence(chains, "not type 0", frames_per_task=3)
    np.testing.assert_allclose(per["cos_theta"], zolt.compute_persistence(chains, "not type 0")["cos_theta"], rtol=1e-12)
    dens = zolt_dask.density(chains, "type 2", bins=8, mass=True, frames_per_task=4,
                             topology=examples_dir / "chains.data")
    np.testing.assert_allclose(
        dens["density"],
        zolt.compute_density_profile(chains, "type 2", bins=8, mass=True, topology=examples_dir / "chains.data")["density"],
        rtol=1e-12)
    msd = zolt_dask.msd([chains, chains], "not type 0", molecules=True, atoms_per_task=5, combine=True)
    np.testing.assert_allclose(msd["msd"], zolt.compute_msd(chains, "not type 0", molecules=True)["msd"], rtol=1e-9)
    r, g, n = zolt_dask.rdf([chains, chains], "type 1", r_max=4.0, n_bins=8, combine=True, coordination=True)
    np.testing.assert_allclose(n, zolt.compute_rdf(chains, "type 1", r_max=4.0, n_bins=8, coordination=True)[2],
                               rtol=1e-12)


def test_topology_gives_molecules_to_a_bare_dump(chains, examples_dir, tmp_path):
    # The dump without its mol column: no molecules until the data file names them.
    lines = chains.read_text().splitlines()
    bare = []
    for line in lines:
        if line.startswith("ITEM: ATOMS"):
            bare.append("ITEM: ATOMS id type x y z ix iy iz")
        elif len(line.split()) == 9:
            w = line.split()
            bare.append(" ".join([w[0]] + w[2:]))
        else:
            bare.append(line)
    path = tmp_path / "bare.dump"
    path.write_text("\n".join(bare) + "\n")
    with pytest.raises(ValueError, match="molecule ids"):
        zolt.compute_rg(path, "mol 1")
    data = examples_dir / "chains.data"
    np.testing.assert_allclose(zolt.compute_rg(path, "mol 1:21", topology=data)["rg"],
                               zolt.compute_rg(chains, "not type 0")["rg"], rtol=1e-12)
    with pytest.raises(RuntimeError, match="holds 200 atoms"):
        zolt.compute_rg(examples_dir / "lj_binary.dump", "type 1", topology=data)


def test_plot_draws_the_result_table(chains, tmp_path):
    pytest.importorskip("matplotlib")
    import zolt_plot

    assert zolt_plot.axis_label("msd(A^2)") == "msd (Å²)"
    assert zolt_plot.axis_label("density(g/cm^3)") == "density (g/cm³)"
    assert zolt_plot.axis_label("P1") == "P1"
    picture = tmp_path / "msd.png"
    zolt.run_analyze_cli(["zolt-analyze", "msd", str(chains), "-q", "type 1", "--plot", str(picture)])
    assert picture.read_bytes().startswith(b"\x89PNG")
    svg = tmp_path / "profile.svg"
    zolt.run_analyze_cli(["zolt-analyze", "density", str(chains), "-q", "type 2", "--plot", str(svg)])
    assert b"<svg" in svg.read_bytes()[:500]
    with pytest.raises(RuntimeError, match="zolt_plot"):
        zolt.run_analyze_cli(["zolt-analyze", "msd", str(chains), "-q", "type 1", "--plot", str(tmp_path / "x.nope")])
