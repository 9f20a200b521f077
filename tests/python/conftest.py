import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture
def data_dir():
    return ROOT / "tests" / "data"


@pytest.fixture
def examples_dir():
    return ROOT / "examples"
