"""Molecules from SMILES strings and polymer chains."""
import numpy as np
import pytest

import zolt
from gasteiger_reference import reference_gasteiger


@pytest.fixture(scope="module")
def ethane():
    # C0, C1, then hydrogens 2-4 on C0 and 5-7 on C1
    return zolt.Molecule.from_smiles("CC")


@pytest.fixture(scope="module")
def ethylene_unit():
    # R0, C1, C2, R3, then two hydrogens on each carbon
    return zolt.Molecule.from_smiles("*CC*", name="PE")


def test_from_smiles_adds_hydrogens_and_charges():
    m = zolt.Molecule.from_smiles("CCO")
    assert m.name == "MOL"
    assert m.n_atoms == 9 and m.get_elements() == ["C", "C", "O"] + ["H"] * 6
    expected = reference_gasteiger(m.get_elements(), [(i, j) for i, j, _ in m.get_bonds()])
    assert m.get_charges() == pytest.approx(expected, abs=1e-12)
    assert all(q != 0.0 for q in expected)
    # a relaxed structure: the C-O bond near its usual length
    pos = m.get_positions()
    assert 1.3 < np.linalg.norm(pos[1] - pos[2]) < 1.55
    assert zolt.Molecule.from_smiles(smiles="CCO", name="ethanol").name == "ethanol"


def test_from_smiles_ion_charges_add_up_to_the_formal_charge():
    ammonium = zolt.Molecule.from_smiles("[NH4+]")
    assert ammonium.get_elements() == ["N", "H", "H", "H", "H"]
    assert sum(ammonium.get_charges()) == pytest.approx(1.0, abs=1e-9)


@pytest.mark.parametrize("smiles", ["C1CC", "C(", "Xx", ""])
def test_from_smiles_failures(smiles):
    with pytest.raises(RuntimeError, match=r"^Failed to parse SMILES: "):
        zolt.Molecule.from_smiles(smiles)


def test_from_smiles_argument_types():
    with pytest.raises(TypeError, match="argument 'smiles'"):
        zolt.Molecule.from_smiles(b"CC")
    with pytest.raises(TypeError, match="argument 'name'"):
        zolt.Molecule.from_smiles("CC", name=1)


def test_from_polymer_names_and_charges_the_chain(ethylene_unit):
    before = ethylene_unit.get_positions()
    chain = zolt.Molecule.from_polymer(ethylene_unit, 10)
    assert chain.name == "PE_10"
    # ten copies of C2H4 plus the two end R atoms turned into hydrogens
    assert chain.get_elements().count("C") == 20 and chain.get_elements().count("H") == 42
    assert "R" not in chain.get_elements()
    assert chain.n_atoms == 62 and len(chain.get_bonds()) == 61
    charges = chain.get_charges()
    assert all(q != 0.0 for q in charges) and sum(charges) == pytest.approx(0.0, abs=1e-9)
    assert zolt.Molecule.from_polymer(ethylene_unit, 2, name="dimer").name == "dimer"
    # the monomer is unchanged
    assert ethylene_unit.n_atoms == 8 and ethylene_unit.name == "PE"
    np.testing.assert_array_equal(ethylene_unit.get_positions(), before)


def test_default_monomer_name_gives_mol_n():
    assert zolt.Molecule.from_polymer(zolt.Molecule.from_smiles("*CC*"), 10).name == "MOL_10"


@pytest.mark.parametrize("kwargs, n_atoms", [
    ({}, 20),                                           # head C0, tail C1, leaving H2 and H5
    ({"head": 0}, 20),                                  # tail and both leaving atoms still resolved
    ({"tail": 1, "t_leaving": 6}, 20),                  # a given leaving atom is kept, the other resolved
    ({"head": 0, "tail": 1}, 20),                       # leaving atoms resolved: no carbon with five bonds
    ({"head": 0, "tail": 1, "h_leaving": 2, "t_leaving": 5}, 20),
])
def test_index_resolution(ethane, kwargs, n_atoms):
    chain = zolt.Molecule.from_polymer(ethane, 3, **kwargs)
    assert chain.n_atoms == n_atoms
    assert len(chain.get_bonds()) == n_atoms - 1  # still one connected tree
    assert chain.get_elements().count("C") == 6


def handedness(chain, copies):
    """Sign of the stereo centre of each copy, relative to copy 0. Propylene units *CC(C)* give
    carbons [CH2, CH, CH3] per copy; a mirrored copy has the opposite handedness at its CH."""
    elements, pos = chain.get_elements(), chain.get_positions()
    neighbours = {k: [] for k in range(chain.n_atoms)}
    for i, j, _ in chain.get_bonds():
        neighbours[i].append(j)
        neighbours[j].append(i)
    carbons = np.array([k for k, e in enumerate(elements) if e == "C"]).reshape(-1, 3)
    signs = []
    for ch2, ch, ch3 in carbons[:copies]:
        (h,) = [n for n in neighbours[ch] if elements[n] == "H"]
        signs.append(np.sign(np.dot(pos[ch2] - pos[ch], np.cross(pos[ch3] - pos[ch], pos[h] - pos[ch]))))
    return [int(x * signs[0]) for x in signs]


@pytest.mark.parametrize("tacticity, expected", [
    (None, [1, 1, 1, 1]),
    ("isotactic", [1, 1, 1, 1]),
    ("syndiotactic", [1, -1, 1, -1]),
])
def test_tacticity_strings(tacticity, expected):
    propylene = zolt.Molecule.from_smiles("*CC(C)*")
    chain = zolt.Molecule.from_polymer(propylene, 5, tacticity=tacticity)
    assert chain.n_atoms == 5 * 9 + 2
    assert handedness(chain, 4) == expected  # the last unit's CH carries the end hydrogen too


@pytest.mark.parametrize("tacticity", ["ISOTACTIC", "Syndiotactic", "foo", ""])
def test_unknown_tacticity_is_refused(tacticity):
    propylene = zolt.Molecule.from_smiles("*CC(C)*")
    message = f"tacticity must be None, 'isotactic', 'syndiotactic' or 'atactic' (got '{tacticity}')"
    for call in (lambda: zolt.Molecule.from_polymer(propylene, 5, tacticity=tacticity),
                 lambda: zolt.Builder().add_polymer("PP", 1, 5, smiles="*CC(C)*", tacticity=tacticity)):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == message


def test_atactic_is_accepted():
    chain = zolt.Molecule.from_polymer(zolt.Molecule.from_smiles("*CC(C)*"), 6, tacticity="atactic")
    assert chain.n_atoms == 6 * 9 + 2 and chain.name == "MOL_6"


@pytest.mark.parametrize("smiles, args, kwargs, message", [
    ("CC", (3,), {"tail": 5}, "Failed to resolve polymer indices: Head/Tail index out of bounds. Found 2 heavy atoms."),
    ("[H][H]", (3,), {}, "Failed to resolve polymer indices: No heavy atoms found in template"),
    ("CC", (0,), {}, "Failed to generate polymer chain: "),
    ("CC", (2,), {"head": 0, "tail": 99}, "Failed to resolve polymer indices: Head/Tail index out of bounds. Found 2 heavy atoms."),
    ("CC", (2,), {"h_leaving": 50}, "Failed to generate polymer chain: "),  # given atom indices are checked
])
def test_from_polymer_failures(smiles, args, kwargs, message):
    monomer = zolt.Molecule.from_smiles(smiles)
    with pytest.raises(RuntimeError) as info:
        zolt.Molecule.from_polymer(monomer, *args, **kwargs)
    assert str(info.value).startswith(message)


def test_from_polymer_argument_types(ethane, examples_dir):
    system = zolt.System.from_file(str(examples_dir / "ethanol.mol2"))
    with pytest.raises(TypeError, match="argument 'monomer': 'zolt.System' object is not an instance of 'Molecule'"):
        zolt.Molecule.from_polymer(system, 3)
    with pytest.raises(TypeError, match="argument 'degree'"):
        zolt.Molecule.from_polymer(ethane, 3.0)
    with pytest.raises(OverflowError, match="argument 'head'"):
        zolt.Molecule.from_polymer(ethane, 3, head=-1)
    with pytest.raises(TypeError, match="argument 'tacticity'"):
        zolt.Molecule.from_polymer(ethane, 3, tacticity=1)
    with pytest.raises(TypeError, match="missing required argument 'degree'"):
        zolt.Molecule.from_polymer(ethane)
