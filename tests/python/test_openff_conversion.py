"""The OpenFF programs against the stand-in package in tests/openff_standin."""
import importlib.util
import inspect

import numpy as np
import pytest

import zolt
from mol2_text import mol2_text, water_box

pytest.importorskip("rdkit.Chem")


@pytest.fixture
def waters(load_mol2):
    return load_mol2(water_box(3))


def molecule_without_name_or_conformers(openff):
    molecule = openff.toolkit.Molecule()
    for number in (8, 1, 1):
        molecule.add_atom(number, 0, False)
    molecule.add_bond(0, 1, 1, False)
    molecule.add_bond(0, 2, 1, False)
    return molecule


def test_to_openff_gives_a_topology_of_the_fragments(openff, load_mol2):
    # a triclinic cell: rows a, b, c must arrive as the box vectors, in nm
    s = load_mol2(mol2_text([("O", 1, 1, 1, -0.8), ("H", 1.96, 1, 1, 0.4), ("Na", 5, 5, 5, 1.0),
                             ("H", 0.76, 1.93, 1, 0.4)], [(0, 1, "1"), (0, 3, "1")],
                            name="mix", crysin=(12, 13, 14, 80, 85, 60)))
    top = s.to_openff()
    assert isinstance(top, openff.toolkit.Topology)
    np.testing.assert_allclose(top.box_vectors.m_as(openff.units.unit.nanometer), np.array(s.cell) * 0.1,
                               atol=1e-12)
    water, sodium = top.molecules
    assert [a.symbol for a in water.atoms] == ["O", "H", "H"] and [a.symbol for a in sodium.atoms] == ["Na"]
    positions = s.get_positions()
    np.testing.assert_allclose(water.conformers[0].m_as(openff.units.unit.nanometer), positions[[0, 1, 3]] * 0.1)
    assert len(water.conformers) == 1
    np.testing.assert_allclose(water.partial_charges.m_as(openff.units.unit.elementary_charge), [-0.8, 0.4, 0.4])
    np.testing.assert_allclose(sodium.partial_charges.m_as(openff.units.unit.elementary_charge), [1.0])


def test_to_openff_with_a_force_field_makes_an_interchange_with_unique_charge_sources(openff, load_mol2):
    s = load_mol2(water_box(100))
    interchange = s.to_openff("openff-2.0.0.offxml")
    assert isinstance(interchange, openff.interchange.Interchange)
    assert len(interchange.topology.molecules) == 100
    assert len(interchange.charge_from_molecules) == 1
    assert interchange.force_field.allow_cosmetic_attributes
    np.testing.assert_allclose(interchange.box.m_as(openff.units.unit.angstrom), s.cell, atol=1e-12)

    force_field = openff.toolkit.ForceField("custom.offxml")
    assert s.to_openff(forcefield=force_field).force_field is force_field
    with pytest.raises(OSError, match="Source 'missing.xml' could not be read"):
        s.to_openff("missing.xml")


def test_round_trip_through_openff(openff, waters):
    back = zolt.System.from_openff(waters.to_openff())
    assert back.get_elements() == waters.get_elements()
    assert back.get_bonds() == waters.get_bonds()
    np.testing.assert_allclose(back.get_positions(), waters.get_positions(), atol=1e-12)
    np.testing.assert_allclose(back.get_charges(), waters.get_charges(), atol=1e-12)
    np.testing.assert_allclose(back.cell, waters.cell, atol=1e-12)
    # unnamed molecules get residue name UNL and numbers 1, 2, 3 in topology order
    residues = [(a.GetPDBResidueInfo().GetResidueName(), a.GetPDBResidueInfo().GetResidueNumber())
                for a in back.to_rdkit().GetAtoms()]
    assert residues == [("UNL", 1)] * 3 + [("UNL", 2)] * 3 + [("UNL", 3)] * 3


def test_from_openff_molecule_without_name_or_conformers(openff):
    s = zolt.System.from_openff(molecule_without_name_or_conformers(openff))
    assert s.get_elements() == ["O", "H", "H"]
    assert s.get_bonds() == [(0, 1, 1.0), (0, 2, 1.0)]
    assert s.get_positions().tolist() == [[0.0, 0.0, 0.0]] * 3
    assert s.get_charges() == [0.0, 0.0, 0.0]
    assert s.cell == [[100.0, 0.0, 0.0], [0.0, 100.0, 0.0], [0.0, 0.0, 100.0]]
    info = s.to_rdkit().GetAtomWithIdx(0).GetPDBResidueInfo()
    assert (info.GetResidueName(), info.GetResidueNumber()) == ("UNL", 1)


def test_from_openff_bond_order_defaults_to_one(openff):
    molecule = molecule_without_name_or_conformers(openff)
    molecule.bonds[1].bond_order = None
    molecule.bonds[0].bond_order = 0
    assert zolt.System.from_openff(molecule).get_bonds() == [(0, 1, 1.0), (0, 2, 1.0)]


def test_from_openff_interchange_takes_its_charges_and_box(openff, waters):
    interchange = waters.to_openff("openff-2.0.0.offxml")
    # the interchange's charges come from the first water; the topology's own molecules carry others
    interchange.charge_from_molecules[0].partial_charges = np.array([-1.0, 0.5, 0.5]) * \
        openff.units.unit.elementary_charge
    interchange = openff.interchange.Interchange.from_smirnoff(
        interchange.force_field, interchange.topology, interchange.charge_from_molecules)
    interchange.box = np.diag([2.0, 3.0, 4.0]) * openff.units.unit.nanometer
    s = zolt.System.from_openff(interchange)
    assert s.get_charges() == [-1.0, 0.5, 0.5] * 3
    assert s.cell == [[20.0, 0.0, 0.0], [0.0, 30.0, 0.0], [0.0, 0.0, 40.0]]


@pytest.mark.parametrize("obj, text", [(5, "Unsupported type: <class 'int'>"),
                                       ("water", "Unsupported type: <class 'str'>")])
def test_from_openff_refuses_other_objects(openff, obj, text):
    with pytest.raises(TypeError) as info:
        zolt.System.from_openff(obj)
    assert str(info.value) == text


def test_from_openff_empty_topology(openff):
    s = zolt.System.from_openff(openff.toolkit.Topology.from_molecules([]))
    assert s.n_atoms == 0 and s.get_bonds() == []
    assert s.cell[0] == [100.0, 0.0, 0.0]


def test_signatures():
    assert str(inspect.signature(zolt.System.to_openff)) == "(self, forcefield=None)"
    assert str(inspect.signature(zolt.System.from_openff)) == "(obj)"


@pytest.mark.skipif(importlib.util.find_spec("openff") is not None, reason="OpenFF is installed")
def test_missing_openff_raises_the_import_error(waters):
    with pytest.raises(ModuleNotFoundError, match="openff"):
        waters.to_openff()
    with pytest.raises(ModuleNotFoundError, match="openff"):
        zolt.System.from_openff(5)
