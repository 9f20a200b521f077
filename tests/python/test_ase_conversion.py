import inspect
import sys

import numpy as np
import pytest

import zolt
from mol2_text import mol2_text

ase = pytest.importorskip("ase")


def water(edge=10.0, shift=0.0):
    return ase.Atoms("OH2", positions=[[1 + shift, 1, 1], [1.96 + shift, 1, 1], [0.76 + shift, 1.93, 1]],
                     cell=[edge] * 3, pbc=True)


def residue_names(system):
    return [a.GetPDBResidueInfo().GetResidueName() for a in system.to_rdkit().GetAtoms()]


def test_from_ase_water_in_a_box(tmp_path):
    s = zolt.from_ase(water())
    assert s.n_atoms == 3 and s.get_elements() == ["O", "H", "H"]
    assert s.get_bonds() == [] and s.get_charges() == [0.0] * 3
    np.testing.assert_array_equal(s.get_positions(), water().get_positions())
    assert s.cell == [[10.0, 0.0, 0.0], [0.0, 10.0, 0.0], [0.0, 0.0, 10.0]]
    # residue name UNK, atom type = element, atoms numbered in order
    s.to_file(str(tmp_path / "w.mol2"))
    rows = [line.split() for line in (tmp_path / "w.mol2").read_text().split("@<TRIPOS>ATOM\n")[1].splitlines()[:3]]
    assert [(r[0], r[5], r[7]) for r in rows] == [("1", "O", "UNK"), ("2", "H", "UNK"), ("3", "H", "UNK")]


def test_round_trip_through_ase_keeps_a_triclinic_cell():
    atoms = ase.Atoms("CO", positions=[[0.5, 0.2, 0.1], [1.6, 0.3, 0.2]], pbc=True)
    atoms.set_cell([11.0, 12.0, 13.0, 70.0, 80.0, 95.0])
    s = zolt.from_ase(atoms)
    np.testing.assert_allclose(s.cell, atoms.get_cell()[:], atol=1e-12)
    back = s.to_ase()
    assert back.get_chemical_symbols() == ["C", "O"]
    assert back.pbc.all()
    np.testing.assert_allclose(back.get_cell()[:], s.cell, atol=1e-12)
    np.testing.assert_allclose(back.get_positions(), atoms.get_positions(), atol=1e-12)


def test_from_ase_of_a_list_uses_the_first_frame():
    frames = [water(edge=10.0 + k, shift=0.1 * k) for k in range(3)]
    s = zolt.from_ase(frames)
    np.testing.assert_array_equal(s.get_positions(), frames[0].get_positions())
    assert s.cell[0] == [10.0, 0.0, 0.0]
    assert residue_names(s) == ["UNK"] * 3


def test_from_ase_of_a_system_drops_bonds_and_charges(data_dir):
    source = zolt.System.from_file(str(data_dir / "ethyl_acetate.mol2"))
    s = zolt.from_ase(source)
    assert s.get_elements() == source.get_elements()
    np.testing.assert_array_equal(s.get_positions(), source.get_positions())
    assert s.cell == source.cell
    assert s.get_bonds() == [] and s.get_charges() == [0.0] * s.n_atoms
    assert set(residue_names(s)) == {"*****"}  # the record's residue name, not UNK


@pytest.mark.parametrize("mol2_type, symbol", [("CL", "Cl"), ("c", "C"), ("Na", "Na"), ("BR", "Br"), ("h", "H")])
def test_to_ase_normalises_symbols(load_mol2, mol2_type, symbol):
    s = load_mol2(mol2_text([(mol2_type, 1.0, 2.0, 3.0)], crysin=(9, 9, 9, 90, 90, 90)))
    atoms = s.to_ase()
    assert atoms.get_chemical_symbols() == [symbol]
    np.testing.assert_allclose(atoms.get_positions(), [[1.0, 2.0, 3.0]])


def test_to_ase_and_from_ase_with_no_atoms(load_mol2):
    empty = load_mol2("")
    atoms = empty.to_ase()
    assert len(atoms) == 0
    np.testing.assert_allclose(atoms.get_cell()[:], empty.cell)
    s = zolt.from_ase(ase.Atoms(cell=[5, 6, 7]))
    assert s.n_atoms == 0 and s.cell[2] == [0.0, 0.0, 7.0]
    with pytest.raises(ValueError, match="^Empty ASE object$"):
        zolt.from_ase([])


def test_to_ase_without_ase(monkeypatch, load_mol2):
    monkeypatch.setitem(sys.modules, "ase", None)  # makes `import ase` fail
    with pytest.raises(ImportError) as info:
        load_mol2(mol2_text([("C", 0, 0, 0)])).to_ase()
    assert str(info.value) == "The 'ase' library is required for to_ase(). Please install it via 'pip install ase'."


class Frame:
    """Any object with the three ASE calls works as a list item."""

    def __init__(self, positions, cell, symbols=("C", "C")):
        self.positions, self.cell, self.symbols = positions, cell, symbols

    def get_positions(self):
        return self.positions

    def get_cell(self):
        return np.asarray(self.cell, dtype=float)

    def get_chemical_symbols(self):
        return list(self.symbols)


@pytest.mark.parametrize("cell, expected", [
    ([4.0, 5.0, 6.0], [[4.0, 0.0, 0.0], [0.0, 5.0, 0.0], [0.0, 0.0, 6.0]]),
    ([[4.0, 0.0, 0.0], [1.0, 5.0, 0.0], [0.0, 0.0, 6.0]], [[4.0, 0.0, 0.0], [1.0, 5.0, 0.0], [0.0, 0.0, 6.0]]),
    ([1.0, 2.0, 3.0, 4.0], [[0.0] * 3] * 3),
])
def test_from_ase_cell_from_three_nine_or_other_values(cell, expected):
    s = zolt.from_ase([Frame([(0, 0, 0, 7), [1, 2, 3]], cell)])  # extra row values are ignored
    assert s.get_positions().tolist() == [[0, 0, 0], [1, 2, 3]]
    assert s.cell == expected


class ClassLookupFails:
    @property
    def __class__(self):
        raise RuntimeError("no class today")


@pytest.mark.parametrize("value, error, message", [
    (5, TypeError, r"^Input must be a System, ASE Atoms, or List\[Atoms\]$"),
    ((water(),), TypeError, r"^Input must be a System, ASE Atoms, or List\[Atoms\]$"),
    ([Frame("xyz", [1, 1, 1])], TypeError, r"^argument 'atoms': a 'str' is not accepted as a sequence$"),
    ([Frame([[0, 0]], [1, 1, 1])], ValueError, "has 2 values, expected 3"),
    ([Frame(np.zeros((2, 2)), [1, 1, 1])], ValueError, "has 2 values, expected 3"),
    ([Frame([[0, 0, 0], [1, 1, 1]], [1, 1, 1], symbols=("C",))], ValueError, "holds 2 atoms, but 1 atom records"),
    ([5], AttributeError, "get_positions"),
    (ClassLookupFails(), RuntimeError, "no class today"),
], ids=["int", "tuple", "str rows", "short rows", "short array rows", "few symbols", "no methods",
        "instance test raises"])
def test_from_ase_refuses_bad_input(value, error, message):
    with pytest.raises(error, match=message):
        zolt.from_ase(value)


def test_signatures_and_docstrings():
    assert str(inspect.signature(zolt.System.to_ase)) == "(self)"
    assert str(inspect.signature(zolt.from_ase)) == "(atoms)"
    assert zolt.from_ase.__text_signature__ == "(atoms)"
    assert zolt.from_ase.__doc__ == "Create a System object from an ASE Atoms object."
    names = list(vars(zolt))
    assert names.index("__version__") < names.index("from_ase") < names.index("from_rdkit")
