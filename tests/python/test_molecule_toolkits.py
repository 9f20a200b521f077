"""Molecule exchange with RDKit and OpenFF (the OpenFF stand-in of tests/openff_standin)."""
import numpy as np
import pytest

import zolt

Chem = pytest.importorskip("rdkit.Chem")
AllChem = pytest.importorskip("rdkit.Chem.AllChem")


@pytest.fixture
def ethanol(examples_dir):
    return zolt.Molecule.from_file(str(examples_dir / "ethanol.mol2"), name="eth")


def residues(rdkit_mol):
    return {(a.GetPDBResidueInfo().GetResidueName(), a.GetPDBResidueInfo().GetResidueNumber())
            for a in rdkit_mol.GetAtoms()}


def test_from_rdkit_names_the_molecule_and_its_residues():
    mol = Chem.AddHs(Chem.MolFromSmiles("C=O"))
    assert AllChem.EmbedMolecule(mol, randomSeed=3) == 0
    default = zolt.Molecule.from_rdkit(mol)
    assert default.name == "MOL"
    assert default.get_elements() == ["C", "O", "H", "H"]
    assert (0, 1, 2.0) in default.get_bonds()
    np.testing.assert_array_equal(default.get_positions(), mol.GetConformer().GetPositions())
    assert default.get_charges() == [0.0] * 4  # no charges are computed
    named = zolt.Molecule.from_rdkit(mol, name="form")
    assert named.name == "form"
    # the name is every atom's residue name, upper-cased by the RDKit export
    assert residues(named.to_rdkit()) == {("FORM", 1)}


def test_to_rdkit_uses_the_stored_positions(ethanol):
    mol = ethanol.to_rdkit()
    assert isinstance(mol, Chem.RWMol)
    assert [a.GetSymbol() for a in mol.GetAtoms()] == ethanol.get_elements()
    np.testing.assert_allclose(mol.GetConformer().GetPositions(), ethanol.get_positions())
    back = zolt.Molecule.from_rdkit(mol)
    assert back.get_bonds() == ethanol.get_bonds()


def test_rdkit_errors_pass_through():
    with pytest.raises(ValueError, match="Bad Conformer Id"):
        zolt.Molecule.from_rdkit(Chem.MolFromSmiles("CCO"))
    with pytest.raises(AttributeError):
        zolt.Molecule.from_rdkit(5)
    with pytest.raises(TypeError, match="argument 'name'"):
        zolt.Molecule.from_rdkit(Chem.MolFromSmiles("C"), name=3)


def test_to_rdkit_holds_shared_access(ethanol, monkeypatch):
    # Python code run inside to_rdkit may read the molecule but not change it.
    seen = {}
    real = Chem.RWMol

    def reentrant(*args):
        seen["elements"] = ethanol.get_elements()
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            ethanol.assign_partial_charges()
        seen["refused"] = True
        return real(*args)

    monkeypatch.setattr(Chem, "RWMol", reentrant)
    ethanol.to_rdkit()
    assert seen == {"elements": ethanol.get_elements(), "refused": True}
    ethanol.assign_partial_charges()  # free again afterwards


def test_to_openff_is_not_periodic(openff, ethanol):
    top = ethanol.to_openff()
    assert isinstance(top, openff.toolkit.Topology)
    assert top.box_vectors is None
    (molecule,) = top.molecules
    nm = openff.units.unit.nanometer
    np.testing.assert_allclose(molecule.conformers[0].m_as(nm), ethanol.get_positions() * 0.1)
    np.testing.assert_allclose(molecule.partial_charges.m_as(openff.units.unit.elementary_charge),
                               ethanol.get_charges())
    interchange = ethanol.to_openff(forcefield="openff-2.0.0.offxml")
    assert isinstance(interchange, openff.interchange.Interchange)
    assert interchange.box is None


def test_from_openff_is_named_mol_and_keeps_charges(openff, ethanol):
    back = zolt.Molecule.from_openff(ethanol.to_openff())
    assert back.name == "MOL"
    assert back.get_elements() == ethanol.get_elements()
    assert back.get_bonds() == ethanol.get_bonds()
    np.testing.assert_allclose(back.get_positions(), ethanol.get_positions(), atol=1e-12)
    np.testing.assert_allclose(back.get_charges(), ethanol.get_charges(), atol=1e-12)
    with pytest.raises(TypeError, match="^Unsupported type: <class 'int'>$"):
        zolt.Molecule.from_openff(5)
