import pytest

import zolt
from gasteiger_reference import reference_gasteiger
from mol2_text import mol2_text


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
