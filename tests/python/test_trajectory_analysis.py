"""compute_rdf, compute_msd and compute_rg on LAMMPS dumps and in-memory frames, checked against
numpy computations on the same numbers."""
import numpy as np
import pytest

import zolt


def read_dump(path):
    """Frames of a text dump as numpy arrays, atoms sorted by id: a reader independent of zolt's."""
    lines = path.read_text().splitlines()
    frames, k = [], 0
    while k < len(lines):
        if not lines[k].startswith("ITEM: TIMESTEP"):
            k += 1
            continue
        n = int(lines[k + 3])
        bounds = np.array([[float(v) for v in lines[k + 5 + a].split()[:2]] for a in range(3)])
        columns = lines[k + 8].split()[2:]
        table = np.array([line.split() for line in lines[k + 9:k + 9 + n]], dtype=float)
        table = table[np.argsort(table[:, columns.index("id")])]
        frames.append({c: table[:, i] for i, c in enumerate(columns)} | {"box": bounds[:, 1] - bounds[:, 0]})
        k += 9 + n
    return frames


def unwrapped(frames):
    """(F, N, 3) positions unwrapped through the image flags."""
    return np.array([np.stack([f[c] + f["i" + c] * f["box"][a] for a, c in enumerate("xyz")], axis=1) for f in frames])


@pytest.fixture
def chains(examples_dir):
    return examples_dir / "chains_unsorted.dump"


def test_rg_per_molecule_matches_numpy(chains):
    frames = read_dump(chains)
    x = unwrapped(frames)
    mol = frames[0]["mol"].astype(int)
    expected = np.array([[np.sqrt(((x[f, mol == m] - x[f, mol == m].mean(axis=0)) ** 2).sum(axis=1).mean())
                          for m in range(1, 21)] for f in range(len(frames))])
    out = zolt.compute_rg(chains, "not type 0", dt=0.5)
    assert out["molecules"] == list(range(1, 21))
    assert out["per_molecule"].shape == (11, 20)
    assert out["mass_weighted"] is False
    np.testing.assert_allclose(out["per_molecule"], expected, rtol=1e-12)
    np.testing.assert_allclose(out["rg"], expected.mean(axis=1), rtol=1e-12)
    np.testing.assert_allclose(out["rg2"], (expected ** 2).mean(axis=1), rtol=1e-12)
    np.testing.assert_allclose(out["time"], 0.5 * np.arange(11))
    # The chain ends alone (type 1): two beads per chain, Rg = half their distance.
    ends = zolt.compute_rg(chains, "type 1", start=10)
    first, last = x[10, mol == 1][[0, -1]]
    assert ends["per_molecule"][0, 0] == pytest.approx(np.linalg.norm(last - first) / 2, rel=1e-12)


def test_msd_frame_range_matches_numpy_slicing(chains):
    x = unwrapped(read_dump(chains))
    kept = x[2::3]  # frames 2, 5, 8
    expected = [0.0] + [((kept[a:] - kept[:-a]) ** 2).sum(axis=2).mean() for a in range(1, len(kept))]
    out = zolt.compute_msd(chains, "not type 0", start=2, step=3, dt=0.5)
    np.testing.assert_allclose(out["msd"], expected, rtol=1e-10, atol=1e-12)
    np.testing.assert_allclose(out["time"], [0.0, 1.5, 3.0])  # kept frames lie 3 dt apart


def test_intermolecular_rdf_matches_a_hand_count(chains):
    frames = read_dump(chains)
    mol = frames[0]["mol"]
    kind = frames[0]["type"]
    a, b = np.nonzero(kind == 1)[0], np.nonzero(kind == 2)[0]
    r_max, n_bins = 4.0, 8
    counts = np.zeros(n_bins)
    for f in frames:
        x = np.stack([f["x"], f["y"], f["z"]], axis=1)
        d = x[b][None, :, :] - x[a][:, None, :]
        d -= f["box"] * np.round(d / f["box"])
        dist = np.linalg.norm(d, axis=2)
        keep = (mol[a][:, None] != mol[b][None, :]) & (dist < r_max)
        counts += np.bincount((dist[keep] / (r_max / n_bins)).astype(int), minlength=n_bins)[:n_bins]
    pairs = len(a) * len(b) - sum(np.count_nonzero(mol[b] == mol[i]) for i in a)
    edges = np.linspace(0, r_max, n_bins + 1)
    ideal = 4 / 3 * np.pi * np.diff(edges ** 3) * pairs / 12.0 ** 3 * len(frames)
    r, g = zolt.compute_rdf(chains, "type 1 with type 2", r_max=r_max, n_bins=n_bins, exclude="molecule")
    np.testing.assert_allclose(g, counts / ideal, rtol=1e-12)
    # Bonded neighbours (0.97 apart, bin 0.5-1.0) are left out; the RDF of all pairs has them.
    _, g_all = zolt.compute_rdf(chains, "type 1 with type 2", r_max=r_max, n_bins=n_bins)
    assert g_all[1] > g[1]
    with pytest.raises(ValueError, match='^exclude must be None or "molecule"$'):
        zolt.compute_rdf(chains, "type 1", exclude="residue")


def test_frame_ranges_on_lists_match_slicing():
    ase = pytest.importorskip("ase")
    rng = np.random.default_rng(3)
    positions = rng.uniform(0, 12, (30, 3))
    frames = []
    for _ in range(9):
        frames.append(ase.Atoms("Ar30", positions=positions.copy(), cell=[12, 12, 12], pbc=True))
        positions = positions + rng.normal(0, 0.3, positions.shape)
    for start, stop, step in [(None, None, None), (2, None, None), (None, 5, None), (1, 8, 3), (4, 100, 2)]:
        part = frames[slice(start, stop, step)]
        r1, g1 = zolt.compute_rdf(frames, "Ar", r_max=5.0, n_bins=25, start=start, stop=stop, step=step)
        r2, g2 = zolt.compute_rdf(part, "Ar", r_max=5.0, n_bins=25)
        np.testing.assert_array_equal(g1, g2)
        m1 = zolt.compute_msd(frames, "Ar", start=start, stop=stop, step=step)
        m2 = zolt.compute_msd(part, "Ar", dt=float(step or 1))
        np.testing.assert_array_equal(m1["msd"], m2["msd"])
        np.testing.assert_array_equal(m1["time"], m2["time"])
    with pytest.raises(ValueError, match="no frames"):
        zolt.compute_msd(frames, "Ar", start=9)
    with pytest.raises(ValueError, match="step must be at least 1"):
        zolt.compute_msd(frames, "Ar", step=0)
    with pytest.raises(OverflowError):
        zolt.compute_msd(frames, "Ar", start=-1)


def test_rg_of_a_built_system_uses_its_molecules_and_masses():
    builder = zolt.Builder(density=0.5)
    builder.add_molecule_smiles("SOL", 5, smiles="O")
    water = builder.build()
    out = zolt.compute_rg(water, "not element X")
    assert out["molecules"] == [1, 2, 3, 4, 5]
    assert out["mass_weighted"] is True
    # Mass-weighted from the positions, atoms O, H, H of each molecule in turn; the hydrogens
    # taken at their image nearest the oxygen (the small cell cuts molecules).
    x = water.get_positions().reshape(5, 3, 3)
    edge = np.diag(np.asarray(water.cell))
    d = x - x[:, :1, :]
    x = x[:, :1, :] + d - edge * np.round(d / edge)
    m = np.array([15.999, 1.008, 1.008])
    centre = (m[None, :, None] * x).sum(axis=1) / m.sum()
    expected = np.sqrt((m * ((x - centre[:, None, :]) ** 2).sum(axis=2)).sum(axis=1) / m.sum())
    np.testing.assert_allclose(out["per_molecule"][0], expected, rtol=1e-4)
    assert 0.25 < expected.mean() < 0.4  # O-H about 1 Å: the hydrogens carry a ninth of the mass
    with pytest.raises(ValueError, match="needs molecule ids"):
        zolt.compute_rg(zolt.from_ase(pytest.importorskip("ase").Atoms("H2", positions=[[0, 0, 0], [0.7, 0, 0]])), "H")


def test_shuffled_dump_gives_the_sorted_results(data_dir, tmp_path):
    # LAMMPS wrote this run sorted by id; the same frames with every frame's atom lines in another
    # order (as LAMMPS writes them without `dump_modify sort id`) must give the same curves.
    rng = np.random.default_rng(5)
    lines = (data_dir / "lj_small_wrapped.dump").read_text().splitlines()
    out, k = [], 0
    while k < len(lines):
        out.append(lines[k])
        if lines[k].startswith("ITEM: ATOMS"):
            n = int(lines[k - 5])
            block = lines[k + 1:k + 1 + n]
            out += [block[i] for i in rng.permutation(n)]
            k += n
        k += 1
    shuffled = tmp_path / "shuffled.dump"
    shuffled.write_text("\n".join(out) + "\n")
    assert shuffled.read_text() != (data_dir / "lj_small_wrapped.dump").read_text()
    (rdf_sorted, msd_sorted), (rdf_shuffled, msd_shuffled) = [
        (zolt.compute_rdf(path, "type 1 with type 2", r_max=8.0, n_bins=40)[1], zolt.compute_msd(path, "type 2")["msd"])
        for path in (data_dir / "lj_small_wrapped.dump", shuffled)]
    np.testing.assert_array_equal(rdf_shuffled, rdf_sorted)
    np.testing.assert_array_equal(msd_shuffled, msd_sorted)
    assert msd_sorted[-1] > 1.0
