import __main__
import inspect

import numpy as np
import pytest

import zolt
from mol2_text import mol2_text

Chem = pytest.importorskip("rdkit.Chem")
AllChem = pytest.importorskip("rdkit.Chem.AllChem")


@pytest.fixture
def ethyl_acetate(data_dir):
    return zolt.System.from_file(str(data_dir / "ethyl_acetate.mol2"))


def residue(atom):
    info = atom.GetPDBResidueInfo()
    return info.GetResidueName(), info.GetResidueNumber(), info.GetName()


def test_to_rdkit_builds_an_editable_molecule_with_conformer_and_residues(ethyl_acetate):
    mol = ethyl_acetate.to_rdkit()
    assert isinstance(mol, Chem.RWMol)
    assert [a.GetSymbol() for a in mol.GetAtoms()] == ethyl_acetate.get_elements()
    np.testing.assert_allclose(mol.GetConformer().GetPositions(), ethyl_acetate.get_positions())
    bonds = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx(), b.GetBondTypeAsDouble()) for b in mol.GetBonds()]
    assert bonds == ethyl_acetate.get_bonds()
    # residue id 0 becomes residue number 1; the atom name is the element symbol
    assert residue(mol.GetAtomWithIdx(4)) == ("*****", 1, "O")
    assert all(a.GetNumImplicitHs() == 0 and a.GetNoImplicit() for a in mol.GetAtoms())
    assert mol.GetNumConformers() == 1


@pytest.mark.parametrize("name, expected", [("water", "WATER"), ("Wät", "WÄT"), (None, "RES")])
def test_to_rdkit_residue_names(load_mol2, name, expected):
    s = load_mol2(mol2_text([("O", 0, 0, 0), ("H", 0.96, 0, 0), ("H", -0.24, 0.93, 0)],
                            [(0, 1, "1"), (0, 2, "1")], name=name))
    assert {residue(a)[:2] for a in s.to_rdkit().GetAtoms()} == {(expected, 1)}


def test_round_trip_through_rdkit(ethyl_acetate):
    back = zolt.from_rdkit(ethyl_acetate.to_rdkit())
    assert back.get_elements() == ethyl_acetate.get_elements()
    assert back.get_bonds() == ethyl_acetate.get_bonds()
    assert (4 - 1, 5 - 1, 2.0) in back.get_bonds()  # the C=O of the file
    np.testing.assert_allclose(back.get_positions(), ethyl_acetate.get_positions())
    # charges are not carried over; the cell is the 20 Å cube whatever the source had
    assert back.get_charges() == [0.0] * back.n_atoms
    assert back.cell == [[20.0, 0.0, 0.0], [0.0, 20.0, 0.0], [0.0, 0.0, 20.0]]


def test_from_rdkit_reads_the_default_conformer_and_aromatic_orders():
    mol = Chem.AddHs(Chem.MolFromSmiles("c1ccccc1O"))
    assert AllChem.EmbedMolecule(mol, randomSeed=7) == 0
    s = zolt.from_rdkit(mol)
    assert s.n_atoms == 13
    assert s.get_elements() == [a.GetSymbol() for a in mol.GetAtoms()]
    np.testing.assert_array_equal(s.get_positions(), mol.GetConformer().GetPositions())
    orders = sorted(order for _, _, order in s.get_bonds())
    assert orders == [1.0] * 7 + [1.5] * 6


def test_from_rdkit_and_to_rdkit_with_no_atoms(load_mol2):
    empty = Chem.RWMol()
    empty.AddConformer(Chem.Conformer(0), assignId=True)
    s = zolt.from_rdkit(empty)
    assert s.n_atoms == 0 and s.get_positions().shape == (0, 3)
    mol = load_mol2("").to_rdkit()
    assert mol.GetNumAtoms() == 0 and mol.GetNumConformers() == 1


class FakeMol:
    """Just the calls extract_rdkit_template makes."""

    def __init__(self, positions, symbols=("C", "O"), bonds=((0, 1, 2.0),), atoms_fail=False):
        self.positions, self.symbols, self.bonds, self.atoms_fail = positions, symbols, bonds, atoms_fail

    def GetConformer(self):
        return self

    def GetPositions(self):
        return self.positions

    def GetAtoms(self):
        if self.atoms_fail:
            return 42  # not iterable
        return [type("A", (), {"GetSymbol": lambda _, s=s: s})() for s in self.symbols]

    def GetBonds(self):
        return [type("B", (), {"GetBeginAtomIdx": lambda _, i=i: i, "GetEndAtomIdx": lambda _, j=j: j,
                               "GetBondTypeAsDouble": lambda _, o=o: o})() for i, j, o in self.bonds]


def test_from_rdkit_accepts_any_object_with_the_rdkit_calls():
    s = zolt.from_rdkit(FakeMol(np.array([[0.0, 0.0, 0.0], [1.2, 0.0, 0.0]])))
    assert s.get_elements() == ["C", "O"] and s.get_bonds() == [(0, 1, 2.0)]


@pytest.mark.parametrize("mol, error, message", [
    (FakeMol([[0.0, 0.0, 0.0], [1.2, 0.0, 0.0]]), TypeError, "two-dimensional float64 array"),
    (FakeMol(np.zeros((2, 3), dtype=np.float32)), TypeError, "two-dimensional float64 array"),
    (FakeMol(np.zeros(6)), TypeError, "two-dimensional float64 array"),
    (FakeMol(np.zeros((2, 2))), TypeError, "two-dimensional float64 array"),
    (FakeMol(np.zeros((2, 3)), symbols=("C",)), zolt.InternalFault, "1 atoms but 2 positions"),
    (FakeMol(np.zeros((2, 3)), atoms_fail=True), zolt.InternalFault, "GetAtoms"),
    (FakeMol(np.zeros((2, 3)), bonds=((0, 2, 1.0),)), RuntimeError, "Bond 1 joins atoms 1 and 3"),
    (5, AttributeError, "GetConformer"),
])
def test_from_rdkit_refuses_bad_molecules(mol, error, message):
    with pytest.raises(error, match=message):
        zolt.from_rdkit(mol)


def test_rdkit_errors_pass_through_unchanged(load_mol2):
    with pytest.raises(ValueError, match="Bad Conformer Id"):
        zolt.from_rdkit(Chem.MolFromSmiles("CCO"))  # no conformer
    attachment = load_mol2(mol2_text([("C", 0, 0, 0), ("R", 1.5, 0, 0)], [(0, 1, "1")]))
    with pytest.raises(RuntimeError, match="Element 'R' not found"):
        attachment.to_rdkit()


def test_embedded_program_leaves_nothing_in_main(ethyl_acetate):
    before = set(vars(__main__))
    ethyl_acetate.to_rdkit()
    assert set(vars(__main__)) - before <= {"__builtins__"}


def test_signatures():
    assert str(inspect.signature(zolt.System.to_rdkit)) == "(self)"
    assert str(inspect.signature(zolt.from_rdkit)) == "(mol)"
    assert zolt.from_rdkit.__doc__ == "Create a System object from an RDKit Mol object."
    with pytest.raises(TypeError, match=r"^from_rdkit\(\) takes at most 1 argument \(2 given\)$"):
        zolt.from_rdkit(None, None)
    with pytest.raises(TypeError, match=r"missing required argument 'mol'"):
        zolt.from_rdkit()


def standin_system(openff, atoms, bonds, name=""):
    """A System read from a stand-in OpenFF molecule: atoms (atomic number, formal charge, xyz),
    bonds (i, j, float order)."""
    molecule = openff.toolkit.Molecule()
    molecule.name = name
    for number, formal_charge, _ in atoms:
        molecule.add_atom(number, formal_charge, False)
    for i, j, order in bonds:
        molecule.add_bond(i, j, order, False)
    molecule.add_conformer(np.array([xyz for _, _, xyz in atoms], dtype=float) * openff.units.unit.angstrom)
    return zolt.System.from_openff(molecule)


def test_to_rdkit_bond_orders_and_formal_charges(openff):
    # a benzene ring with orders 1.45, propene with 2.05 and 1.39, ammonium and hydroxide
    ring = [(6, 0, (1.4 * np.cos(k * np.pi / 3), 1.4 * np.sin(k * np.pi / 3), 0.0)) for k in range(6)]
    ring += [(1, 0, (2.5 * np.cos(k * np.pi / 3), 2.5 * np.sin(k * np.pi / 3), 0.0)) for k in range(6)]
    ring_bonds = [(k, (k + 1) % 6, 1.45) for k in range(6)] + [(k, k + 6, 1.0) for k in range(6)]
    propene = [(6, 0, (0, 0, 5)), (6, 0, (1.3, 0, 5)), (6, 0, (2.1, 1.2, 5))] + \
        [(1, 0, (x, y, 5)) for x, y in [(-0.5, 0.9), (-0.5, -0.9), (1.8, -0.9), (3.1, 1.0), (1.8, 2.0), (2.0, 1.5)]]
    propene_bonds = [(0, 1, 2.05), (1, 2, 1.39), (0, 3, 1), (0, 4, 1), (1, 5, 1), (2, 6, 1), (2, 7, 1), (2, 8, 1)]
    ions = [(7, 1, (0, 0, 9)), (1, 0, (1, 0, 9)), (1, 0, (-1, 0, 9)), (1, 0, (0, 1, 9)), (1, 0, (0, -1, 9)),
            (8, -1, (5, 5, 9)), (1, 0, (5.96, 5, 9))]
    ion_bonds = [(0, 1, 1), (0, 2, 1), (0, 3, 1), (0, 4, 1), (5, 6, 1)]

    mol = standin_system(openff, ring, ring_bonds).to_rdkit()
    assert {b.GetBondType() for b in mol.GetBonds() if b.GetEndAtomIdx() < 6} == {Chem.BondType.AROMATIC}
    mol = standin_system(openff, propene, propene_bonds).to_rdkit()
    assert mol.GetBondBetweenAtoms(0, 1).GetBondType() == Chem.BondType.DOUBLE
    assert mol.GetBondBetweenAtoms(1, 2).GetBondType() == Chem.BondType.SINGLE
    mol = standin_system(openff, ions, ion_bonds, name="ions").to_rdkit()
    assert [a.GetFormalCharge() for a in mol.GetAtoms()] == [1, 0, 0, 0, 0, -1, 0]
    assert residue(mol.GetAtomWithIdx(0))[:2] == ("IONS", 1)


def test_to_rdkit_makes_molecules_whole_without_moving_the_system(load_mol2):
    # a C-C-O chain split across the x face of a 10 Å cube
    s = load_mol2(mol2_text([("C", 9.5, 1, 1), ("C", 0.5, 1, 1), ("O", 1.5, 1, 1)], [(0, 1, "1"), (1, 2, "1")],
                            name="split", crysin=(10, 10, 10, 90, 90, 90)))
    mol = s.to_rdkit()
    np.testing.assert_allclose(mol.GetConformer().GetPositions()[:, 0], [9.5, 10.5, 11.5])
    np.testing.assert_allclose(s.get_positions()[:, 0], [9.5, 0.5, 1.5])


def _kekule_toluene_from_mol_file(tmp_path):
    mol = Chem.AddHs(Chem.MolFromSmiles("Cc1ccccc1"))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    block = Chem.MolToMolBlock(mol)  # RDKit writes the ring in Kekulé form by default
    path = tmp_path / "toluene.mol"
    path.write_text(block)
    return zolt.Molecule.from_file(str(path))


def _kekule_toluene_from_rdkit(tmp_path):
    mol = Chem.AddHs(Chem.MolFromSmiles("Cc1ccccc1"))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    Chem.Kekulize(mol, clearAromaticFlags=True)
    return zolt.Molecule.from_rdkit(mol)


@pytest.mark.parametrize("load", [_kekule_toluene_from_mol_file, _kekule_toluene_from_rdkit])
def test_kekule_ring_relaxes_like_the_aromatic_smiles(tmp_path, load):
    # Both orderings put the seven carbons first (methyl, then the ring from the ipso carbon) and
    # the hydrogens after them by parent, so atom k is the same atom in both molecules.
    kekule = load(tmp_path)
    assert sorted(order for _i, _j, order in kekule.get_bonds() if order != 1.0) == [2.0, 2.0, 2.0]
    kekule.assign_partial_charges()
    aromatic = zolt.Molecule.from_smiles("Cc1ccccc1")
    for m in (kekule, aromatic):
        m.relax(steps=3000, threshold=0.01, verbose=False)

    ring = [(1, 2), (2, 3), (3, 4), (4, 5), (5, 6), (6, 1)]

    def lengths(m):
        p = m.get_positions()
        return np.array([np.linalg.norm(p[a] - p[b]) for a, b in ring])

    # UFF's C_R-C_R rest length at order 1.5 is 1.379 A; alternation would give about 1.36 and 1.50.
    np.testing.assert_allclose(lengths(kekule), lengths(aromatic), atol=0.005)
    assert np.ptp(lengths(kekule)) < 0.01
