import numpy as np
import pytest

import zolt
from mol2_text import mol2_text


@pytest.fixture
def make(load_mol2):
    """A System of (type, x, y, z) rows and 0-based single bonds in a cube of edge `edge`."""

    def make(atoms, bonds=(), edge=10.0):
        return load_mol2(mol2_text(atoms, [(i, j, "1") for i, j in bonds], crysin=(edge, edge, edge, 90, 90, 90)))

    return make


def snapshot(s):
    return s.n_atoms, s.get_positions().tolist(), s.get_bonds(), s.cell, s.get_elements()


@pytest.mark.parametrize("cell, positions, wrapped", [
    # 10 Å cube: fractional -0.25 -> 0.75, 1.5 -> 0.5, 0 stays, 1.0 -> 0.
    (np.eye(3) * 10, [[-2.5, 15.0, 0.0], [0.0, 3.0, 10.0]], [[7.5, 5.0, 0.0], [0.0, 3.0, 0.0]]),
    # b = (4, 10, 0): 0.2 a + 1.5 b = (8, 15, 0) wraps to 0.2 a + 0.5 b = (4, 5, 0).
    ([[10, 0, 0], [4, 10, 0], [0, 0, 10]], [[8.0, 15.0, 0.0]], [[4.0, 5.0, 0.0]]),
])
def test_wrap_takes_each_fractional_coordinate_modulo_one(cell, positions, wrapped):
    ase = pytest.importorskip("ase")
    s = zolt.from_ase(ase.Atoms("C" * len(positions), positions=positions, cell=cell, pbc=True))
    assert s.wrap() is None
    np.testing.assert_allclose(s.get_positions(), wrapped, atol=1e-12)


def test_unwrap_makes_a_chain_across_a_face_whole(make):
    # Chain 0-1-2 cut by the x face: atom 0 stays, 1 and 2 follow it to 10.5 and 11.5; atom 3 has
    # no bonds and stays where it is, outside the cell.
    s = make([("C", 9.5, 1, 1), ("C", 0.5, 1, 1), ("C", 1.5, 1, 1), ("O", 12.0, 1, 1)], bonds=[(0, 1), (1, 2)])
    assert s.unwrap() is None
    np.testing.assert_allclose(s.get_positions()[:, 0], [9.5, 10.5, 11.5, 12.0], atol=1e-12)
    s.wrap()
    np.testing.assert_allclose(s.get_positions()[:, 0], [9.5, 0.5, 1.5, 2.0], atol=1e-12)


def test_stack_along_c(make):
    first = make([("C", 1, 1, 1), ("O", 2, 1, 1), ("N", 3, 1, 1)], bonds=[(0, 1), (1, 2)], edge=10.0)
    second = make([("S", 1, 2, 3), ("H", 1, 2, 4)], bonds=[(0, 1)], edge=6.0)
    before = snapshot(second)
    assert first.stack(second, 2) is None
    assert first.n_atoms == 5
    assert first.get_elements() == ["C", "O", "N", "S", "H"]
    assert first.get_bonds() == [(0, 1, 1.0), (1, 2, 1.0), (3, 4, 1.0)]
    # the second system's z is raised by this cell's c length (10); c becomes 10 + 6
    np.testing.assert_allclose(first.get_positions()[3:], [[1, 2, 13], [1, 2, 14]], atol=1e-12)
    np.testing.assert_allclose(first.cell, [[10, 0, 0], [0, 10, 0], [0, 0, 16]], atol=1e-9)
    assert first.get_volume() == pytest.approx(1600.0)
    assert snapshot(second) == before


@pytest.mark.parametrize("axis, error, message", [
    (3, RuntimeError, r"^Invalid axis$"),
    (-1, OverflowError, r"argument 'axis'"),
    (1.0, TypeError, r"argument 'axis'"),
    ("0", TypeError, r"argument 'axis'"),
])
def test_stack_refuses_bad_axes_and_changes_nothing(make, axis, error, message):
    s = make([("C", 1, 1, 1), ("O", 2, 1, 1)], bonds=[(0, 1)])
    other = make([("N", 1, 1, 1)])
    before = snapshot(s)
    with pytest.raises(error, match=message):
        s.stack(other, axis)
    assert snapshot(s) == before


def test_stack_refuses_other_objects_and_itself(make):
    s = make([("C", 1, 1, 1), ("O", 2, 1, 1)], bonds=[(0, 1)])
    before = snapshot(s)
    with pytest.raises(RuntimeError, match=r"^Already mutably borrowed$"):
        s.stack(s, 0)
    with pytest.raises(TypeError, match=r"^argument 'other': 'list' object is not an instance of 'System'$"):
        s.stack([], 0)
    with pytest.raises(TypeError, match=r"missing required argument 'axis'"):
        s.stack(s)
    assert snapshot(s) == before
    # the failed calls leave no borrow behind
    s.stack(make([("N", 1, 1, 1)]), axis=0)
    assert s.n_atoms == 3 and s.cell[0] == pytest.approx([20.0, 0.0, 0.0])


def test_methods_without_parameters_refuse_arguments(make):
    s = make([("C", 1, 1, 1)])
    for method in (s.wrap, s.unwrap):
        with pytest.raises(TypeError, match=r"takes at most 0 arguments \(1 given\)"):
            method(1)
