import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture
def data_dir():
    return ROOT / "tests" / "data"


@pytest.fixture
def examples_dir():
    return ROOT / "examples"


@pytest.fixture
def load_mol2(tmp_path):
    """Writes MOL2 text to a file and reads it as a zolt.System."""
    import zolt

    def load(text, name="system.mol2"):
        path = tmp_path / name
        path.write_text(text)
        return zolt.System.from_file(str(path))

    return load


def _drop_openff_modules():
    for name in [n for n in sys.modules if n == "openff" or n.startswith("openff.")]:
        del sys.modules[name]


@pytest.fixture
def openff(monkeypatch):
    """The OpenFF stand-in under tests/openff_standin, importable for one test; returns its
    `openff` package with `toolkit`, `units` and `interchange` loaded."""
    for name in [n for n in sys.modules if n == "openff" or n.startswith("openff.")]:
        monkeypatch.delitem(sys.modules, name)
    monkeypatch.syspath_prepend(str(ROOT / "tests" / "openff_standin"))
    import openff.interchange
    import openff.toolkit
    import openff.units

    assert "stand-in" in pathlib.Path(openff.__file__).read_text().splitlines()[0].lower()
    yield openff
    _drop_openff_modules()


@pytest.fixture
def in_example_folder(tmp_path, monkeypatch):
    """A fresh working folder that sees the repository's examples/ as the guide assumes."""
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    monkeypatch.chdir(tmp_path)
    return tmp_path
