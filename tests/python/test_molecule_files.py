import inspect
import pathlib
import shutil

import numpy as np
import pytest

import zolt

# furan.mol: 9 atoms (4 C, 1 O, 4 H), bonds in file order; its oxygen is atom 3.
FURAN_ELEMENTS = ["C", "C", "C", "O", "C", "H", "H", "H", "H"]


@pytest.fixture
def furan(data_dir):
    return zolt.Molecule.from_file(str(data_dir / "furan.mol"))


@pytest.fixture
def ethanol(examples_dir):
    return zolt.Molecule.from_file(str(examples_dir / "ethanol.mol2"))


def test_molecule_is_registered_after_system():
    names = list(vars(zolt))
    assert names.index("System") < names.index("Molecule") < names.index("__version__")


def test_molecule_has_no_constructor():
    with pytest.raises(TypeError, match=r"^No constructor defined for Molecule$"):
        zolt.Molecule()
    with pytest.raises(TypeError):
        class Sub(zolt.Molecule):  # final class
            pass


def test_mol_file_accessors(furan):
    assert furan.name == "MOL"
    assert furan.n_atoms == 9 == len(furan.get_elements())
    assert furan.get_elements() == FURAN_ELEMENTS
    pos = furan.get_positions()
    assert pos.dtype == np.float64 and pos.shape == (9, 3) and pos.flags["C_CONTIGUOUS"]
    np.testing.assert_allclose(pos[3], [0.0143, -1.3781, -0.0917])
    pos[:] = 0.0  # a copy
    assert furan.get_positions()[3, 0] == pytest.approx(0.0143)
    bonds = furan.get_bonds()
    assert bonds[:2] == [(0, 1, 1.0), (1, 2, 2.0)] and len(bonds) == 9
    assert furan.get_charges() == [0.0] * 9  # MOL files carry no partial charges
    assert repr(furan) == "<zolt.Molecule 'MOL' with 9 atoms, 9 bonds>"


def test_mol2_file_keeps_its_charges_and_drops_its_name(ethanol, examples_dir):
    assert ethanol.name == "MOL"  # the file's molecule name "ethanol" is not used
    assert ethanol.get_elements() == ["C", "C", "O"] + ["H"] * 6
    assert ethanol.get_charges()[:3] == pytest.approx([-0.0424, 0.0436, -0.3939])
    named = zolt.Molecule.from_file(str(examples_dir / "ethanol.mol2"), name="EtOH")
    assert named.name == "EtOH"


@pytest.mark.parametrize("source, target, fmt, n_atoms", [
    ("furan.mol", "a.MOL", None, 9),
    ("ethyl_acetate.mol2", "a.Mol2", None, 14),
    ("ethyl_acetate.mol2", "a.txt", "mol2", 14),
    ("furan.mol", "a.mol2", "MOL", 9),
    ("two_records.sdf", "a.sdf", "mol", 6),  # the first record of an SD file
])
def test_format_from_extension_or_argument(tmp_path, data_dir, source, target, fmt, n_atoms):
    shutil.copy(data_dir / source, tmp_path / target)
    assert zolt.Molecule.from_file(str(tmp_path / target), format=fmt).n_atoms == n_atoms


@pytest.mark.parametrize("target, fmt, shown", [("a.xyz", None, "xyz"), ("a.XYZ", None, "xyz"),
                                                ("noext", None, ""), ("a.mol", ".mol", ".mol")])
def test_unsupported_formats(tmp_path, data_dir, target, fmt, shown):
    shutil.copy(data_dir / "furan.mol", tmp_path / target)
    with pytest.raises(ValueError) as info:
        zolt.Molecule.from_file(str(tmp_path / target), format=fmt)
    assert str(info.value) == "Unsupported file format: " + shown


def test_read_failures(tmp_path):
    with pytest.raises(OSError, match=r"^Failed to read file: "):
        zolt.Molecule.from_file(str(tmp_path / "missing.xyz"))  # read before the format is looked at
    bad = tmp_path / "bad.mol"
    bad.write_bytes(b"title\n\xff\n")
    with pytest.raises(OSError, match=r"^Failed to read file: stream did not contain valid UTF-8"):
        zolt.Molecule.from_file(str(bad))
    broken = tmp_path / "broken.mol2"
    broken.write_text("@<TRIPOS>ATOM\n1 C 0 x 0 C.3\n")
    with pytest.raises(RuntimeError) as info:
        zolt.Molecule.from_file(str(broken))
    assert str(info.value) == ('Failed to parse MOL2: invalid float literal\n'
                               f'  caused by: while reading "{broken}", line 2: "1 C 0 x 0 C.3"')
    with pytest.raises(RuntimeError, match=r"^Failed to parse MOL: "):
        zolt.Molecule.from_file(str(broken), format="mol")


def test_mol_round_trip_carries_the_name(tmp_path, furan, data_dir):
    named = zolt.Molecule.from_file(str(data_dir / "furan.mol"), name="furan-1")
    out = tmp_path / "out.MOL"
    assert named.to_file(str(out)) is None
    assert out.read_text().splitlines()[0] == "furan-1"
    back = zolt.Molecule.from_file(str(out))
    assert back.get_elements() == FURAN_ELEMENTS
    assert back.get_bonds() == furan.get_bonds()
    np.testing.assert_allclose(back.get_positions(), furan.get_positions(), atol=1e-4)


def test_mol2_output_has_no_cell_record(tmp_path, ethanol):
    out = tmp_path / "out.mol2"
    ethanol.to_file(str(out))
    text = out.read_text()
    assert "@<TRIPOS>ATOM" in text and "CRYSIN" not in text
    back = zolt.Molecule.from_file(str(out))
    assert back.get_elements() == ethanol.get_elements()
    assert back.get_bonds() == ethanol.get_bonds()
    np.testing.assert_allclose(back.get_positions(), ethanol.get_positions(), atol=1e-4)
    np.testing.assert_allclose(back.get_charges(), ethanol.get_charges(), atol=1e-4)


def test_write_failures(tmp_path, furan):
    with pytest.raises(ValueError, match=r"^Supported formats for Molecule\.to_file: \.mol, \.mol2$"):
        furan.to_file(str(tmp_path / "x.sdf"))
    assert list(tmp_path.iterdir()) == []
    with pytest.raises(OSError, match=r"^Failed to write MOL: "):
        furan.to_file(str(tmp_path / "missing" / "x.mol"))
    with pytest.raises(OSError, match=r"^Failed to write MOL2: "):
        furan.to_file(str(tmp_path / "missing" / "x.mol2"))


def test_empty_molecule(tmp_path):
    path = tmp_path / "empty.mol2"
    path.write_text("")
    m = zolt.Molecule.from_file(str(path))
    assert m.n_atoms == 0 and m.get_positions().shape == (0, 3)
    assert m.get_elements() == [] and m.get_bonds() == [] and m.get_charges() == []
    m.assign_partial_charges()
    assert m.n_atoms == 0


def test_argument_conventions(data_dir, furan):
    path = str(data_dir / "furan.mol")
    with pytest.raises(TypeError, match="argument 'path'"):
        zolt.Molecule.from_file(pathlib.Path(path))
    with pytest.raises(TypeError, match="argument 'name'"):
        zolt.Molecule.from_file(path, b"x")
    with pytest.raises(TypeError, match="argument 'format'"):
        zolt.Molecule.from_file(path, None, 1)
    with pytest.raises(TypeError, match="missing required argument 'path'"):
        zolt.Molecule.from_file(name="x")
    with pytest.raises(TypeError, match="takes at most 0 arguments"):
        furan.get_elements(1)
    with pytest.raises(TypeError, match="unexpected keyword argument 'format'"):
        furan.to_file("a.mol", format="mol")
    with pytest.raises(AttributeError):
        furan.name = "other"  # read-only


def test_signatures():
    m = zolt.Molecule
    expected = [
        (m.from_smiles, "(smiles, name=None)"),
        (m.from_rdkit, "(mol, name=None)"),
        (m.from_file, "(path, name=None, format=None)"),
        (m.from_polymer, "(monomer, degree, head=None, tail=None, h_leaving=None, t_leaving=None, "
                         "tacticity=None, name=None)"),
        (m.from_openff, "(obj)"),
        (m.to_file, "(self, path)"),
        (m.relax, "(self, steps=None, threshold=None, verbose=True, num_threads=0, cutoff=6.0, history_size=10)"),
        (m.get_positions, "(self)"),
        (m.get_bonds, "(self)"),
        (m.get_charges, "(self)"),
        (m.get_elements, "(self)"),
        (m.assign_partial_charges, "(self)"),
        (m.to_rdkit, "(self)"),
        (m.to_openff, "(self, forcefield=None)"),
    ]
    for function, signature in expected:
        assert str(inspect.signature(function)) == signature
