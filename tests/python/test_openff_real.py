"""The OpenFF programs against the real toolkit; skipped where it cannot be imported."""
import numpy as np
import pytest

import zolt

pytest.importorskip("rdkit.Chem")
toolkit = pytest.importorskip("openff.toolkit")
units = pytest.importorskip("openff.units")


@pytest.fixture
def ethyl_acetate(data_dir):
    return zolt.System.from_file(str(data_dir / "ethyl_acetate.mol2"))


def test_to_openff_topology_and_back(ethyl_acetate):
    top = ethyl_acetate.to_openff()
    assert isinstance(top, toolkit.Topology)
    assert top.n_atoms == ethyl_acetate.n_atoms
    np.testing.assert_allclose(top.box_vectors.m_as(units.unit.nanometer), np.array(ethyl_acetate.cell) * 0.1)
    back = zolt.System.from_openff(top)
    assert back.get_elements() == ethyl_acetate.get_elements()
    assert sorted(back.get_bonds()) == sorted(ethyl_acetate.get_bonds())
    np.testing.assert_allclose(back.get_positions(), ethyl_acetate.get_positions(), atol=1e-9)
    np.testing.assert_allclose(back.get_charges(), ethyl_acetate.get_charges(), atol=1e-9)
    np.testing.assert_allclose(back.cell, ethyl_acetate.cell, atol=1e-9)


def test_from_openff_molecule_without_conformers():
    s = zolt.System.from_openff(toolkit.Molecule.from_smiles("O"))
    assert sorted(s.get_elements()) == ["H", "H", "O"]
    assert s.get_positions().tolist() == [[0.0, 0.0, 0.0]] * 3
    assert s.cell == [[100.0, 0.0, 0.0], [0.0, 100.0, 0.0], [0.0, 0.0, 100.0]]


def test_from_openff_refuses_other_objects():
    with pytest.raises(TypeError, match="^Unsupported type: <class 'int'>$"):
        zolt.System.from_openff(5)


def test_to_openff_with_a_force_field_and_back(ethyl_acetate):
    pytest.importorskip("openff.interchange")
    try:
        toolkit.ForceField("openff-2.0.0.offxml")
    except Exception as error:  # the force-field files are a separate package
        pytest.skip(f"no force field files: {error}")
    interchange = ethyl_acetate.to_openff("openff-2.0.0.offxml")
    back = zolt.System.from_openff(interchange)
    np.testing.assert_allclose(back.get_charges(), ethyl_acetate.get_charges(), atol=1e-6)
    np.testing.assert_allclose(back.cell, ethyl_acetate.cell, atol=1e-9)
