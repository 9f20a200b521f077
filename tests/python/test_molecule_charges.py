import pytest

import zolt
from mol2_text import mol2_text

# Gasteiger-Marsili parameters (a, b, c) by element and hybridisation class.
PARAMS = {("H", None): (7.17, 6.24, -0.56), ("C", "sp3"): (7.98, 9.18, 1.88), ("O", "sp3"): (14.12, 12.92, 1.39),
          ("F", None): (14.66, 13.85, 2.31)}


def reference_gasteiger(elements, bonds, iterations=6, damping=0.5):
    """Straightforward Gasteiger-Marsili for neutral H/C/O/F molecules with sp3 centres."""
    def params(k):
        return PARAMS.get((elements[k], None)) or PARAMS[(elements[k], "sp3")]

    def chi(k, q):
        a, b, c = params(k)
        return a + b * q + c * q * q

    q = [0.0] * len(elements)
    for it in range(iterations):
        w = damping ** it
        delta = [0.0] * len(q)
        for i, j in bonds:
            ci, cj = chi(i, q[i]), chi(j, q[j])
            donor, acceptor = (i, j) if cj > ci else (j, i)
            t = abs(cj - ci) * w / sum(params(donor))
            delta[donor] += t
            delta[acceptor] -= t
        q = [x + d for x, d in zip(q, delta)]
    return q


@pytest.mark.parametrize("atoms, bonds", [
    ([("H", 0, 0, 0, 0.7), ("F", 0.92, 0, 0, 0.1)], [(0, 1)]),
    ([("C", -0.756, 0.017, 0), ("C", 0.751, -0.014, 0), ("O", 1.213, 1.327, 0), ("H", -1.131, 1.044, 0),
      ("H", -1.133, -0.491, 0.891), ("H", -1.133, -0.491, -0.891), ("H", 1.127, -0.532, 0.89),
      ("H", 1.127, -0.532, -0.89), ("H", 2.178, 1.307, 0)],
     [(0, 1), (1, 2), (0, 3), (0, 4), (0, 5), (1, 6), (1, 7), (2, 8)]),
])
def test_assign_partial_charges_matches_the_method(tmp_path, atoms, bonds):
    path = tmp_path / "m.mol2"
    path.write_text(mol2_text(atoms, [(i, j, "1") for i, j in bonds]))
    m = zolt.Molecule.from_file(str(path))
    positions = m.get_positions()
    assert m.assign_partial_charges() is None
    expected = reference_gasteiger([a[0] for a in atoms], bonds)
    assert m.get_charges() == pytest.approx(expected, abs=1e-12)
    assert sum(m.get_charges()) == pytest.approx(0.0, abs=1e-12)
    assert (m.get_positions() == positions).all() and m.name == "MOL"
