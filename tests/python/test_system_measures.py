import inspect
import math

import numpy as np
import pytest

import zolt
from mol2_text import mol2_text

ase = pytest.importorskip("ase")


def atoms(positions, cell=10.0, symbols=None):
    """A System of carbon atoms (or `symbols`) in a periodic cell (an edge or a 3 x 3 matrix)."""
    cell = np.eye(3) * cell if np.isscalar(cell) else cell
    symbols = symbols or ["C"] * len(positions)
    return zolt.from_ase(ase.Atoms(symbols, positions=positions, cell=cell, pbc=True))


def test_all_distances_with_and_without_minimum_image():
    # 9 Å apart along x in a 10 Å cube: 9 directly, 1 through the face.
    s = atoms([[0.5, 1, 1], [9.5, 1, 1], [0.5, 4, 5]])
    direct = s.get_all_distances()
    periodic = s.get_all_distances(mic=True)
    for d in (direct, periodic):
        assert d.dtype == np.float64 and d.shape == (3, 3) and d.flags["OWNDATA"]
        np.testing.assert_array_equal(np.diag(d), 0.0)
        np.testing.assert_array_equal(d, d.T)
    assert direct[0, 1] == pytest.approx(9.0) and periodic[0, 1] == pytest.approx(1.0)
    # atom 2 is 3, 4 away from atom 0 in y, z: 5 either way; from atom 1 sqrt(81 + 25) or sqrt(1 + 25)
    assert direct[0, 2] == periodic[0, 2] == pytest.approx(5.0)
    assert direct[1, 2] == pytest.approx(math.sqrt(106)) and periodic[1, 2] == pytest.approx(math.sqrt(26))


def test_all_distances_of_an_empty_system(tmp_path):
    path = tmp_path / "empty.mol2"
    path.write_text("")
    s = zolt.System.from_file(str(path))
    assert s.get_all_distances().shape == (0, 0)
    assert s.get_neighbor_list(3.0) == [] and s.get_angles([]) == []
    assert s.get_total_mass() == 0.0 and s.get_center_of_mass() == [0.0, 0.0, 0.0]


@pytest.mark.parametrize("positions, mic, expected", [
    ([[1, 0, 0], [0, 0, 0], [0, 1, 0]], False, 90.0),
    ([[1, 0, 0], [0, 0, 0], [-1, 0, 0]], False, 180.0),
    # i one ångström behind the x face of j, k one ångström in front: straight through the face,
    # folded back onto itself without the minimum image
    ([[9.5, 5, 5], [0.5, 5, 5], [1.5, 5, 5]], True, 180.0),
    ([[9.5, 5, 5], [0.5, 5, 5], [1.5, 5, 5]], False, 0.0),
])
def test_angles(positions, mic, expected):
    s = atoms(positions)
    assert s.get_angles([[0, 1, 2]], mic=mic) == [pytest.approx(expected, abs=1e-9)]


@pytest.mark.parametrize("l_position, mic, expected", [
    # i (1,0,0), j origin, k (0,1,0), l (0,1,1) gives +90 (the opposite of the IUPAC sign)
    ([0, 1, 1], False, 90.0),
    ([0, 1, -1], False, -90.0),
    # l one cell length further along z only agrees with the minimum image
    ([0, 1, 11], True, 90.0),
    ([0, 1, 9], True, -90.0),
])
def test_dihedrals(l_position, mic, expected):
    s = atoms([[1, 0, 0], [0, 0, 0], [0, 1, 0], l_position])
    assert s.get_dihedrals([[0, 1, 2, 3]], mic=mic) == [pytest.approx(expected, abs=1e-9)]


def test_several_rows_keep_their_order_and_numpy_rows_work():
    s = atoms([[1, 0, 0], [0, 0, 0], [0, 1, 0], [-1, 0, 0], [0, 1, 1]])
    # vertex 1 at the origin; arms to 2 (0,1,0) and to 4 (0,1,1) make 45 degrees
    rows = [[0, 1, 2], [0, 1, 3], [2, 1, 4]]
    expected = [90.0, 180.0, 45.0]
    assert s.get_angles(rows) == pytest.approx(expected)
    assert s.get_angles(np.array(rows, dtype=np.int64)) == pytest.approx(expected)
    assert s.get_angles(tuple(tuple(r) for r in rows)) == pytest.approx(expected)
    assert s.get_dihedrals(np.array([[0, 1, 2, 4], [4, 2, 1, 0]], dtype=np.uint32)) == pytest.approx([90.0, 90.0])


@pytest.mark.parametrize("call, error, message", [
    (lambda s: s.get_angles([[0, 1]]), ValueError, r"^expected a sequence of length 3 \(got 2\)$"),
    (lambda s: s.get_dihedrals([[0, 1, 2]]), ValueError, r"^expected a sequence of length 4 \(got 3\)$"),
    (lambda s: s.get_angles([[0, 1, 2.0]]), TypeError, r"^argument 'indices': "),
    (lambda s: s.get_angles(np.array([[0.0, 1.0, 2.0]])), TypeError, r"^argument 'indices': "),
    (lambda s: s.get_angles([[0, 1, -1]]), OverflowError, r"^argument 'indices': "),
    (lambda s: s.get_angles("012"), TypeError, r"^argument 'indices': "),
    (lambda s: s.get_angles(["012"]), TypeError, r"^argument 'indices': "),
    (lambda s: s.get_angles([[0, 1, 2]], mic=1), TypeError, r"^argument 'mic': "),
    (lambda s: s.get_angles(), TypeError, r"missing required argument 'indices'"),
    (lambda s: s.get_all_distances(mic="yes"), TypeError, r"^argument 'mic': "),
    (lambda s: s.get_neighbor_list("3.0"), TypeError, r"^argument 'cutoff': "),
    (lambda s: s.get_neighbor_list(cut=3.0), TypeError, r"unexpected keyword argument 'cut'"),
    (lambda s: s.get_volume(1), TypeError, r"takes at most 0 arguments"),
])
def test_argument_errors(call, error, message):
    s = atoms([[1, 0, 0], [0, 0, 0], [0, 1, 0], [0, 1, 1]])
    with pytest.raises(error, match=message):
        call(s)


@pytest.mark.parametrize("call", [
    lambda s: s.get_angles([[0, 1, 4]]),
    lambda s: s.get_dihedrals([[0, 1, 2, 3], [0, 1, 2, 99]]),
])
def test_an_index_past_the_atoms_is_an_index_error(call):
    s = atoms([[1, 0, 0], [0, 0, 0], [0, 1, 0], [0, 1, 1]])
    with pytest.raises(IndexError, match=r"^indices\[[01]\]: atom index (4|99) is out of range for a system of 4 atoms$"):
        call(s)
    assert s.get_angles([[0, 1, 2]]) == [pytest.approx(90.0)]


def brute_force_pairs(positions, cell, cutoff):
    """Every pair i < j with |minimum image| < cutoff, rounding fractional differences half away from zero."""
    inverse = np.linalg.inv(cell)  # rows a, b, c: fractional = d @ inverse
    pairs = {}
    for i in range(len(positions)):
        for j in range(i + 1, len(positions)):
            f = (positions[i] - positions[j]) @ inverse
            f -= np.sign(f) * np.floor(np.abs(f) + 0.5)
            d = np.linalg.norm(f @ cell)
            if d * d < cutoff * cutoff:
                pairs[(i, j)] = d
    return pairs


@pytest.mark.parametrize("cell", [
    np.eye(3) * 9.0,
    np.array([[9.0, 0, 0], [2.5, 8.0, 0], [-1.5, 2.0, 10.0]]),
    np.array([[40.0, 0, 0], [0, 7.0, 0], [0, 0, 7.0]]),  # cutoff above half of two cell lengths
])
def test_neighbor_list_matches_a_loop_over_all_pairs(cell):
    rng = np.random.default_rng(7)
    # some atoms sit outside the cell: the list must not depend on the stored image
    positions = (rng.random((150, 3)) * 1.4 - 0.2) @ cell
    s = atoms(positions, cell=cell)
    cutoff = 3.7
    pairs = s.get_neighbor_list(cutoff)
    assert all(type(i) is int and type(j) is int and type(d) is float for i, j, d in pairs)
    assert [(i, j) for i, j, _ in pairs] == sorted((i, j) for i, j, _ in pairs)
    expected = brute_force_pairs(positions, cell, cutoff)
    assert [(i, j) for i, j, _ in pairs] == sorted(expected)
    np.testing.assert_allclose([d for _, _, d in pairs], [expected[k] for k in sorted(expected)], rtol=1e-12)
    assert len(expected) > 100


def test_neighbor_list_cutoff_is_strict_and_must_be_positive():
    s = atoms([[1, 1, 1], [2, 1, 1], [1, 3.5, 1]])
    assert s.get_neighbor_list(1.0) == []
    assert s.get_neighbor_list(1.5) == [(0, 1, pytest.approx(1.0))]
    for bad in (-1.5, 0.0, float("nan")):
        with pytest.raises(ValueError, match="^The neighbour-list cutoff must be a positive number"):
            s.get_neighbor_list(bad)
    assert s.get_neighbor_list(np.float32(2.7)) == [
        (0, 1, pytest.approx(1.0)), (0, 2, pytest.approx(2.5)), (1, 2, pytest.approx(math.sqrt(7.25)))]


def test_mass_centre_volume_and_density(load_mol2):
    # one carbon in a 10 Å cube: 12.011 amu over 1000 Å^3 = 12.011 / (1000 * 0.602214076) g/cm^3
    s = atoms([[1, 2, 3]])
    assert s.get_total_mass() == pytest.approx(12.011)
    assert s.get_volume() == pytest.approx(1000.0)
    assert s.get_density() == pytest.approx(12.011 / 602.214076)
    assert s.get_center_of_mass() == pytest.approx([1.0, 2.0, 3.0])
    # C at x = 0 and O at x = 3: centre at 3 * 15.999 / 28.010; symbols compare case-insensitively
    # and unknown ones weigh nothing
    s = load_mol2(mol2_text([("c", 0, 0, 0), ("O", 3, 0, 0), ("Q", 50, 50, 50)], crysin=(10, 20, 30, 90, 90, 90)))
    assert s.get_total_mass() == pytest.approx(28.010)
    assert s.get_center_of_mass() == pytest.approx([3 * 15.999 / 28.010, 0.0, 0.0])
    assert s.get_volume() == pytest.approx(6000.0)
    assert s.get_density() == pytest.approx(28.010 / (6000 * 0.602214076))
    weightless = load_mol2(mol2_text([("Q", 1, 2, 3)]), name="q.mol2")
    assert weightless.get_center_of_mass() == [0.0, 0.0, 0.0] and weightless.get_total_mass() == 0.0


def test_volume_of_left_handed_and_flat_cells():
    assert atoms([[0, 0, 0]], cell=[[10, 0, 0], [0, 0, 10], [0, 10, 0]]).get_volume() == pytest.approx(1000.0)
    # a cell flattened in z (volume 1e-10 Å^3) has density 0
    flat = atoms([[0, 0, 0]], cell=[[10, 0, 0], [0, 10, 0], [0, 0, 1e-12]])
    assert flat.get_volume() == pytest.approx(1e-10)
    assert flat.get_density() == 0.0


def test_measurements_leave_the_system_alone():
    s = atoms([[9.5, 1, 1], [0.5, 1, 1]])
    before = s.get_positions()
    s.get_all_distances(mic=True), s.get_neighbor_list(2.0), s.get_angles([[0, 1, 0]]), s.get_center_of_mass()
    np.testing.assert_array_equal(s.get_positions(), before)


SIGNATURES = {
    "wrap": "(self)", "unwrap": "(self)", "stack": "(self, other, axis)",
    "get_volume": "(self)", "get_angles": "(self, indices, mic=False)",
    "get_dihedrals": "(self, indices, mic=False)", "get_all_distances": "(self, mic=False)",
    "get_neighbor_list": "(self, cutoff)", "get_center_of_mass": "(self)", "get_total_mass": "(self)",
    "get_density": "(self)", "assign_partial_charges": "(self)",
}


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_text_signatures(name):
    assert str(inspect.signature(getattr(zolt.System, name))) == SIGNATURES[name]
