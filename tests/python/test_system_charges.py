import numpy as np
import pytest

import zolt
from mol2_text import mol2_text, water_box


def reference_charges(params, bonds, iterations=6):
    """Gasteiger-Marsili equalisation written out: per iteration k every bond moves
    (chi_more - chi_less) * 0.5**k / chi_plus(less electronegative atom) towards the more
    electronegative end, all bonds seeing the charges of the iteration's start."""
    q = np.zeros(len(params))
    chi = lambda p, x: p[0] + p[1] * x + p[2] * x * x
    for k in range(iterations):
        delta = np.zeros(len(q))
        for i, j in bonds:
            ci, cj = chi(params[i], q[i]), chi(params[j], q[j])
            if ci == cj:
                continue
            low, high = (i, j) if cj > ci else (j, i)
            t = abs(cj - ci) * 0.5 ** k / sum(params[low])
            delta[low] += t
            delta[high] -= t
        q += delta
    return q


def test_water_charges_follow_the_equalisation(load_mol2):
    s = load_mol2(water_box(2, charges=(0.0, 0.0, 0.0)))
    positions = s.get_positions()
    assert s.assign_partial_charges() is None
    oxygen_sp3, hydrogen = (14.12, 12.92, 1.39), (7.17, 6.24, -0.56)
    expected = reference_charges([oxygen_sp3, hydrogen, hydrogen], [(0, 1), (0, 2)])
    assert expected[0] < -0.2  # the reference itself moved charge
    np.testing.assert_allclose(s.get_charges(), np.tile(expected, 2), atol=1e-12)
    assert sum(s.get_charges()) == pytest.approx(0.0, abs=1e-12)
    np.testing.assert_array_equal(s.get_positions(), positions)
    assert s.get_bonds() == [(0, 1, 1.0), (0, 2, 1.0), (3, 4, 1.0), (3, 5, 1.0)]


def test_atoms_without_bonds_or_parameters_end_neutral(load_mol2, tmp_path):
    s = load_mol2(mol2_text([("Si", 0, 0, 0, 0.3), ("Si", 2.3, 0, 0, -0.1), ("C", 5, 0, 0, 0.2)], [(0, 1, "1")]))
    s.assign_partial_charges()
    assert s.get_charges() == [0.0, 0.0, 0.0]
    empty = tmp_path / "empty.mol2"
    empty.write_text("")
    e = zolt.System.from_file(str(empty))
    e.assign_partial_charges()
    assert e.n_atoms == 0 and e.get_charges() == []
    with pytest.raises(TypeError, match=r"takes at most 0 arguments"):
        s.assign_partial_charges(True)
