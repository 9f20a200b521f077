import math

import numpy as np
import pytest

import zolt
from mol2_text import mol2_text

# UFF natural H-Cl length from the published radii and electronegativities (H_: r 0.354, chi 4.528;
# Cl: r 1.044, chi 8.564): r0 = rH + rCl - rH rCl (sqrt(chiCl) - sqrt(chiH))^2 / (chiH rH + chiCl rCl).
R_HCL = 0.354 + 1.044 - 0.354 * 1.044 * (math.sqrt(8.564) - math.sqrt(4.528)) ** 2 / (4.528 * 0.354 + 8.564 * 1.044)


def load(tmp_path, atoms, bonds=(), name="HCL"):
    path = tmp_path / "m.mol2"
    path.write_text(mol2_text(atoms, bonds))
    return zolt.Molecule.from_file(str(path), name=name)


def hcl(tmp_path, d=1.8, origin=(0.0, 0.0, 0.0)):
    """A stretched, uncharged H-Cl: a diatomic has no angle and no non-bonded pair, so the bond alone acts."""
    x, y, z = origin
    return load(tmp_path, [("H", x, y, z), ("Cl", x + d, y, z)], [(0, 1, "1")])


def bond_length(m):
    a, b = m.get_positions()
    return np.linalg.norm(b - a)


def test_relax_reaches_the_bond_minimum(tmp_path, capfd):
    m = hcl(tmp_path)
    assert m.relax(verbose=False) is None
    assert bond_length(m) == pytest.approx(R_HCL, abs=2e-3)
    assert capfd.readouterr().out == ""
    # only positions change
    assert m.name == "HCL" and m.get_elements() == ["H", "Cl"]
    assert m.get_bonds() == [(0, 1, 1.0)] and m.get_charges() == [0.0, 0.0]


def test_relax_works_in_open_space(tmp_path):
    m = hcl(tmp_path, origin=(500.0, -250.0, 40.0))
    m.relax(verbose=False)
    assert bond_length(m) == pytest.approx(R_HCL, abs=2e-3)
    centre = m.get_positions().mean(axis=0)
    assert np.linalg.norm(centre - [500.9, -250.0, 40.0]) < 0.5  # not wrapped into any cell


def test_steps_and_the_step_limit(tmp_path):
    # Two unbonded argon atoms 1 Å apart repel with the clamped 10000 kcal/mol/Å; the first FIRE step
    # (dt halved to 0.005) would move each by 10000 * 0.005^2 = 0.25 Å, which the 0.2 Å limit cuts.
    m = load(tmp_path, [("Ar", 0.0, 0.0, 0.0), ("Ar", 1.0, 0.0, 0.0)])
    before = m.get_positions()
    m.relax(steps=0, verbose=False)
    np.testing.assert_array_equal(m.get_positions(), before)
    m.relax(steps=1, verbose=False)
    np.testing.assert_allclose(m.get_positions() - before, [[-0.2, 0, 0], [0.2, 0, 0]], atol=1e-12)


def test_verbose_report_goes_to_stdout(tmp_path, capfd):
    m = hcl(tmp_path)
    m.relax(steps=5)
    out = capfd.readouterr().out
    assert "Max-Iter" in out and "     0 | " in out
    empty_path = tmp_path / "empty.mol2"
    empty_path.write_text("")
    empty = zolt.Molecule.from_file(str(empty_path))
    empty.relax(verbose=True)
    assert capfd.readouterr().out == ""


def test_relax_arguments(tmp_path):
    m = hcl(tmp_path)
    before = m.get_positions()
    for kwargs, error, text in [
        ({"steps": 1.0}, TypeError, "argument 'steps'"),
        ({"steps": -1}, OverflowError, "argument 'steps'"),
        ({"threshold": "x"}, TypeError, "argument 'threshold'"),
        ({"verbose": 1}, TypeError, "argument 'verbose'"),
        ({"num_threads": -2}, OverflowError, "argument 'num_threads'"),
        ({"cutoff": None, "history_size": 1.5}, TypeError, "argument 'history_size'"),
        ({"history_size": 0}, ValueError, "history_size"),
        ({"cutoff": 0.0}, RuntimeError, "cutoff"),
        ({"bogus": 1}, TypeError, "unexpected keyword argument 'bogus'"),
    ]:
        with pytest.raises(error, match=text):
            m.relax(**kwargs)
    np.testing.assert_array_equal(m.get_positions(), before)
    # None means the default; positional arguments follow the signature
    m.relax(None, None, False, 2, 6.0, 10)
    assert bond_length(m) == pytest.approx(R_HCL, abs=2e-3)
