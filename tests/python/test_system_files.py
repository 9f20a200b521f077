import pathlib

import numpy as np
import pytest

import zolt


@pytest.fixture
def ethanol(examples_dir):
    return zolt.System.from_file(str(examples_dir / "ethanol.mol2"))


def test_accessors(ethanol):
    assert ethanol.n_atoms == 9
    assert ethanol.get_elements() == ["C", "C", "O"] + ["H"] * 6
    pos = ethanol.get_positions()
    assert isinstance(pos, np.ndarray) and pos.dtype == np.float64 and pos.shape == (9, 3)
    assert pos.flags["C_CONTIGUOUS"] and pos.flags["OWNDATA"]
    np.testing.assert_allclose(pos[2], [1.213, 1.327, 0.0])
    pos[0, 0] = 99.0  # the array is a copy
    assert ethanol.get_positions()[0, 0] == pytest.approx(-0.756)
    bonds = ethanol.get_bonds()
    assert bonds[0] == (0, 1, 1.0) and len(bonds) == 8
    assert all(isinstance(b[0], int) and isinstance(b[2], float) for b in bonds)
    assert sum(ethanol.get_charges()) == pytest.approx(0.0, abs=1e-3)
    np.testing.assert_allclose(ethanol.cell, np.eye(3) * 12.0, atol=1e-12)


def test_round_trip_keeps_atoms_bonds_and_cell(tmp_path, data_dir):
    s = zolt.System.from_file(str(data_dir / "ethyl_acetate.mol2"))
    out = tmp_path / "copy.MOL2"
    assert s.to_file(str(out)) is None
    text = out.read_text()
    assert "@<TRIPOS>CRYSIN\n   20.0000    20.0000    20.0000    90.0000    90.0000    90.0000 1 1\n" in text
    back = zolt.System.from_file(str(out))
    assert back.n_atoms == s.n_atoms == 14
    assert back.get_elements() == s.get_elements()
    assert back.get_bonds() == s.get_bonds()
    np.testing.assert_allclose(back.get_positions(), s.get_positions(), atol=1e-6)
    np.testing.assert_allclose(back.cell, s.cell, atol=1e-4)


@pytest.mark.parametrize("name, fmt", [("a.MOL2", None), ("a.txt", "mol2"), ("a.txt", "MOL2")])
def test_format_from_extension_or_argument(tmp_path, examples_dir, name, fmt):
    path = tmp_path / name
    path.write_text((examples_dir / "ethanol.mol2").read_text())
    assert zolt.System.from_file(str(path), format=fmt).n_atoms == 9


@pytest.mark.parametrize("name, fmt", [("a.pdb", None), ("noext", None), ("a.mol2", ".mol2")])
def test_unsupported_formats(tmp_path, name, fmt):
    path = tmp_path / name
    path.write_text("@<TRIPOS>MOLECULE\nx\n")
    with pytest.raises(ValueError, match=r"^Only \.mol2 is supported for System\.from_file currently$"):
        zolt.System.from_file(str(path), fmt)


def test_read_failures(tmp_path):
    with pytest.raises(OSError, match=r"^Failed to read file: "):
        zolt.System.from_file(str(tmp_path / "missing.pdb"))
    bad = tmp_path / "bad.mol2"
    bad.write_bytes(b"@<TRIPOS>MOLECULE\n\xff\xfe\n")
    with pytest.raises(OSError, match=r"^Failed to read file: stream did not contain valid UTF-8"):
        zolt.System.from_file(str(bad))
    broken = tmp_path / "broken.mol2"
    broken.write_text("@<TRIPOS>ATOM\n1 C 0 x 0 C.3\n")
    with pytest.raises(RuntimeError) as info:
        zolt.System.from_file(str(broken))
    assert str(info.value) == ('Failed to parse MOL2 as system: invalid float literal\n'
                               f'  caused by: while reading "{broken}", line 2: "1 C 0 x 0 C.3"')


def test_to_file_refuses_other_formats_and_keeps_existing_files(tmp_path, ethanol):
    with pytest.raises(ValueError, match=r"^Unsupported output format: xyz\. Use \.mol2, \.data, \.pdb, \.gro or \.top$"):
        ethanol.to_file(str(tmp_path / "x.xyz"))
    assert not (tmp_path / "x.xyz").exists()
    with pytest.raises(OSError, match=r"^Failed to write file: "):
        ethanol.to_file(str(tmp_path / "missing_dir" / "x.mol2"))


def test_argument_conventions(ethanol, examples_dir):
    with pytest.raises(TypeError, match="argument 'path'"):
        zolt.System.from_file(pathlib.Path(examples_dir / "ethanol.mol2"))
    with pytest.raises(TypeError, match="argument 'path'"):
        ethanol.to_file(b"x.mol2")
    with pytest.raises(TypeError, match="argument 'format'"):
        zolt.System.from_file(str(examples_dir / "ethanol.mol2"), format=2)
    with pytest.raises(TypeError, match="missing required argument 'path'"):
        zolt.System.from_file()
    with pytest.raises(TypeError, match="unexpected keyword argument 'fmt'"):
        zolt.System.from_file("x.mol2", fmt="mol2")
    with pytest.raises(TypeError, match=r"given by name \('path'\) and position"):
        zolt.System.from_file("x.mol2", path="x.mol2")
    with pytest.raises(TypeError, match="takes at most 1 argument"):
        ethanol.to_file("a.mol2", "b")
    with pytest.raises(TypeError, match="^No constructor defined for System$"):
        zolt.System()


def test_empty_system(tmp_path):
    path = tmp_path / "empty.mol2"
    path.write_text("")
    s = zolt.System.from_file(str(path))
    assert s.n_atoms == 0
    assert s.get_positions().shape == (0, 3)
    assert s.get_elements() == [] and s.get_bonds() == [] and s.get_charges() == []
