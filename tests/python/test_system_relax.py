import inspect

import numpy as np
import pytest

import zolt
from mol2_text import mol2_text

EDGE = 10.0


@pytest.fixture
def split_water(load_mol2):
    """Two waters with stretched O-H bonds (1.1 and 1.24 Å) in a 10 Å cube; the first one is cut
    by the x face (its first hydrogen is stored at x = 0.9, i.e. 10.9 seen from its oxygen)."""
    atoms = [("O", 9.8, 5, 5), ("H", 0.9, 5, 5), ("H", 9.5, 6.2, 5),
             ("O", 4.0, 2, 2), ("H", 5.1, 2, 2), ("H", 3.7, 3.2, 2)]
    bonds = [(0, 1, "1"), (0, 2, "1"), (3, 4, "1"), (3, 5, "1")]
    return load_mol2(mol2_text(atoms, bonds, crysin=(EDGE, EDGE, EDGE, 90, 90, 90)))


OH_BONDS = [(0, 1), (0, 2), (3, 4), (3, 5)]


def test_relax_shortens_the_bonds_and_keeps_molecules_whole(split_water, capfd):
    cell = split_water.cell
    assert split_water.relax(verbose=False) is None
    assert capfd.readouterr().out == ""
    direct = split_water.get_all_distances()  # without the minimum image
    # UFF's O-H rest length is about 1.01 Å; every stretched bond relaxed towards it, measured
    # directly, so each water is whole
    for i, j in OH_BONDS:
        assert 0.95 < direct[i, j] < 1.06
    positions = split_water.get_positions()
    assert positions[1, 0] > EDGE  # the hydrogen follows its oxygen out of the cell
    assert split_water.get_elements() == ["O", "H", "H"] * 2
    assert split_water.get_bonds() == [(i, j, 1.0) for i, j in OH_BONDS]
    assert split_water.cell == cell
    split_water.wrap()
    wrapped = split_water.get_positions()
    assert ((wrapped >= 0) & (wrapped < EDGE)).all()
    np.testing.assert_allclose(wrapped[1, 0], positions[1, 0] - EDGE, atol=1e-12)


def header_values(text):
    """'Max Iter:' and 'Threshold:' values of the minimiser's report."""
    fields = {}
    for line in text.splitlines():
        for part in line.split("|"):
            key, _, value = part.strip().partition(":")
            if key in ("Max Iter", "Threshold", "Cutoff", "Reason"):
                fields[key] = value.split()[0]
    return fields


@pytest.mark.parametrize("kwargs, expected", [
    ({}, {"Max Iter": "1000", "Threshold": "1.0000", "Cutoff": "6.0"}),
    ({"steps": None, "threshold": None}, {"Max Iter": "1000", "Threshold": "1.0000"}),
    ({"steps": 3, "threshold": 0.25, "cutoff": 4.5}, {"Max Iter": "3", "Threshold": "0.2500", "Cutoff": "4.5",
                                                      "Reason": "Max-Iter"}),
])
def test_relax_settings_reach_the_minimiser(split_water, capfd, kwargs, expected):
    split_water.relax(**kwargs)
    fields = header_values(capfd.readouterr().out)
    assert {k: fields.get(k) for k in expected} == expected


def test_relax_positional_arguments(split_water, capfd):
    split_water.relax(2, 0.5, True, 1, 5.0, 3)
    assert header_values(capfd.readouterr().out)["Max Iter"] == "2"


@pytest.mark.parametrize("kwargs, error, message", [
    ({"verbose": 1}, TypeError, r"^argument 'verbose': "),
    ({"steps": 1.5}, TypeError, r"^argument 'steps': "),
    ({"steps": -1}, OverflowError, r"^argument 'steps': "),
    ({"num_threads": -2}, OverflowError, r"^argument 'num_threads': "),
    ({"cutoff": "6"}, TypeError, r"^argument 'cutoff': "),
    ({"history_size": 0}, ValueError, r"history_size"),
    ({"cutoff": -1.0}, RuntimeError, r"^cutoff must be a positive number"),
    ({"iterations": 5}, TypeError, r"unexpected keyword argument 'iterations'"),
])
def test_refused_arguments_leave_the_system_unchanged(split_water, capfd, kwargs, error, message):
    before = split_water.get_positions()
    with pytest.raises(error, match=message):
        split_water.relax(**kwargs)
    np.testing.assert_array_equal(split_water.get_positions(), before)
    assert capfd.readouterr().out == ""


def test_relax_of_an_empty_system_prints_nothing(tmp_path, capfd):
    path = tmp_path / "empty.mol2"
    path.write_text("")
    s = zolt.System.from_file(str(path))
    assert s.relax(verbose=True) is None
    assert s.n_atoms == 0 and capfd.readouterr().out == ""


def test_relax_signature():
    assert str(inspect.signature(zolt.System.relax)) == (
        "(self, steps=None, threshold=None, verbose=True, num_threads=0, cutoff=6.0, history_size=10)")
