import contextlib
import io

import numpy as np
import pytest

import zolt


def cube(s):
    return np.asarray(s.cell)


def test_constructor_and_cell():
    with pytest.raises(ValueError, match="^Box size must be a list of 3 floats$"):
        zolt.Builder(box_size=[30, 30])
    b = zolt.Builder(box_size=[30, 30, 30])
    with pytest.raises(ValueError, match="^Box size must be a list of 3 floats$"):
        b.set_cell([1, 2, 3, 4])
    with pytest.raises(RuntimeError, match="^Build failed: No recipe$"):
        zolt.Builder().build()
    empty = b.build()  # a cell and no components
    assert empty.n_atoms == 0
    np.testing.assert_allclose(cube(empty), np.eye(3) * 30)


def test_not_built_yet():
    b = zolt.Builder()
    for call in (b.get_system, b.relax):
        with pytest.raises(RuntimeError, match="^System not built yet$"):
            call()


def test_density_sizing_from_smiles_components():
    b = zolt.Builder(density=0.9)
    b.add_molecule_smiles("W", 100, smiles="O")
    s = b.build()
    assert s.n_atoms == 300
    # 100 x 18.015 amu at 0.9 g/cm^3: L = (1801.5 / (0.9 * 0.602214076))^(1/3)
    edge = (1801.5 / (0.9 * 0.602214076)) ** (1 / 3)
    np.testing.assert_allclose(cube(s), np.eye(3) * edge, rtol=1e-9)
    assert s.get_elements().count("O") == 100


def test_add_molecule_twice_keeps_the_second_template_and_both_components():
    b = zolt.Builder(box_size=[25, 25, 25])
    b.add_molecule(zolt.Molecule.from_smiles("C", name="X"), 5)
    b.add_molecule(zolt.Molecule.from_smiles("O", name="X"), 5)
    s = b.build()
    assert s.n_atoms == 10 * 3  # two components of five waters each


def test_templates_from_arrays_and_their_type_checks():
    b = zolt.Builder(box_size=[20, 20, 20])
    b.add_molecule_smiles("AR", 4)
    with pytest.raises(RuntimeError, match="^Build failed: No template$"):
        b.build()
    with pytest.raises(TypeError, match="argument 'positions'"):
        b.add_template("AR", [[0.0, 0.0, 0.0]], ["Ar"], [])
    b.add_template("AR", np.zeros((1, 3)), ["Ar"], [])
    assert b.build().get_elements() == ["Ar"] * 4
    with pytest.raises(ValueError, match="^add_template got 2 position rows but 1 elements$"):
        b.add_template("BAD", np.zeros((2, 3)), ["Ar"], [])


def test_load_recipe_replaces_components(tmp_path):
    recipe = tmp_path / "r.yaml"
    recipe.write_text("system: {cell_shape: [18, 18, 18], density: 0}\n"
                      "components:\n  - {name: W, role: molecule, input: {smiles: O}, count: 3}\n")
    b = zolt.Builder()
    b.add_polymer("PE", 2, 5, smiles="*CC*")
    b.load_recipe(str(recipe))
    assert b.build().n_atoms == 9
    with pytest.raises(RuntimeError, match="^Failed to load recipe: "):
        b.load_recipe(str(tmp_path / "missing.yaml"))
    assert b.get_system().n_atoms == 9


def test_polymer_from_smiles_and_rebuild_reuses_cell():
    b = zolt.Builder(density=0.5)
    b.add_polymer("PE", 2, 4, smiles="*CC*", tacticity="syndiotactic")
    first = b.build()
    # Two chains of four CH2-CH2 units capped by two hydrogens: 2 x (4 x 6 + 2) atoms.
    assert first.n_atoms == 52
    assert first.get_elements().count("C") == 16
    second = b.build()
    np.testing.assert_allclose(cube(second), cube(first))


def test_relax_changes_only_the_builders_system():
    b = zolt.Builder(box_size=[15, 15, 15])
    b.add_molecule_smiles("M", 6, smiles="C")
    built = b.build()
    before = built.get_positions()
    b.relax(steps=20, verbose=False)
    np.testing.assert_array_equal(built.get_positions(), before)
    assert b.get_system().n_atoms == built.n_atoms
    with pytest.raises(ValueError, match="history_size"):
        b.relax(history_size=0)


def test_polydisperse_chains_from_python():
    # *CC* chains of n units have 6n + 2 atoms: degrees 3, 8, 5 give 20 + 50 + 32 atoms.
    b = zolt.Builder(density=0.3, seed=4, packing="grow")
    b.add_polymer("PE", 3, 1, smiles="*CC*", lengths=[3, 8, 5])
    assert b.build().n_atoms == 102


@pytest.mark.parametrize("lengths, message", [
    ([1, 2], "count is 3 but lengths lists 2 degree(s)"),
    ([4, 0, 2], "Chain degree 2 of the list is 0: every chain needs at least one monomer"),
    ({"kind": "x", "mean_degree": 3, "dispersity": 2}, "lengths kind must be 'schulz_zimm', 'flory' or 'uniform' (got 'x')"),
    ({"kind": "flory"}, "lengths needs the key 'mean_degree'"),
    ({"kind": "schulz_zimm", "mean_degree": 5, "dispersity": 1.0}, "dispersity must be a finite number above 1 (got 1)"),
    ({"kind": "flory", "mean_degree": 1e300}, "mean_degree must be at most 1e+15 monomers (got 1e+300): no cell holds such chains"),
])
def test_polydisperse_lengths_refused(lengths, message):
    with pytest.raises(ValueError) as info:
        zolt.Builder().add_polymer("PE", 3, 20, smiles="*CC*", lengths=lengths)
    assert str(info.value) == message


@pytest.mark.parametrize("lengths, warns", [
    # Gamma of shape 1e-6: every chain one monomer long (Mn 1, dispersity 1).
    ({"kind": "schulz_zimm", "mean_degree": 5, "dispersity": 1e6}, True),
    # Draws spread over [-162, 182]: those below 1 are raised to 1, Mn near 49.
    ({"kind": "uniform", "mean_degree": 10, "dispersity": 100}, True),
    ({"kind": "schulz_zimm", "mean_degree": 5, "dispersity": 1.2}, False),
])
def test_drawn_lengths_that_miss_their_distribution_are_reported(lengths, warns):
    b = zolt.Builder(density=0.3, seed=4)
    b.add_polymer("PE", 20, smiles="*CC*", lengths=lengths)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        b.build()
    printed = out.getvalue()
    assert "Chain lengths of PE: 20 chain(s)" in printed
    warning = "Warning: chains of PE: the drawn chain lengths miss the distribution by more than the sampling error"
    assert (warning in printed) == warns, printed


def test_end_groups_from_python():
    # *CC* chains of 4 have 26 atoms; a methyl head (+3) and a hydroxyl tail (+1) make 30,
    # with one oxygen per chain bonded to a carbon and a hydrogen.
    b = zolt.Builder(density=0.3, seed=4, packing="grow")
    b.add_polymer("PE", 2, 4, smiles="*CC*", end_groups={"head": "C*", "tail": "*O"})
    system = b.build()
    assert system.n_atoms == 60
    elements = system.get_elements()
    oxygens = [i for i, e in enumerate(elements) if e == "O"]
    assert len(oxygens) == 2
    for o in oxygens:
        partners = sorted(elements[j if i == o else i] for i, j, _ in system.get_bonds() if o in (i, j))
        assert partners == ["C", "H"]


@pytest.mark.parametrize("end_groups, error, message", [
    ({"middle": "C*"}, ValueError, "end_groups keys are 'head' and 'tail' (got 'middle')"),
    ("C*", TypeError, "end_groups must be None or a dict with 'head' and/or 'tail'"),
])
def test_end_groups_refused(end_groups, error, message):
    with pytest.raises(error) as info:
        zolt.Builder().add_polymer("PE", 3, 20, smiles="*CC*", end_groups=end_groups)
    assert str(info.value) == message


def test_end_group_with_two_attachment_points_names_the_component():
    b = zolt.Builder(density=0.3)
    b.add_polymer("PE", 1, 4, smiles="*CC*", end_groups={"tail": "*CC*"})
    with pytest.raises(RuntimeError) as info:
        b.build()
    assert str(info.value) == ("Build failed: Component 'PE': The tail end group '*CC*' needs exactly one attachment "
                               "point (*); it has 2")


def test_regions_from_python_hold_every_atom():
    # A film of chains under water and methane in a sphere: every atom of each component lies in
    # its region (wrapped fractions along z; minimum-image distance from the sphere's centre).
    b = zolt.Builder(box_size=[18.0, 18.0, 30.0], seed=5, packing="grow")
    b.add_polymer("PE", 4, 6, smiles="*CC*", region={"slab": {"axis": "z", "from": 0.0, "to": 0.5}})
    b.add_molecule_smiles("W", 50, smiles="O", region={"box": {"from": [0, 0, 0.5], "to": [1, 1, 1]}})
    b.add_molecule(zolt.Molecule.from_smiles("C", name="MET"), 5,
                   region={"sphere": {"center": [0.5, 0.5, 0.75], "radius": 6.0}})
    system = b.build()
    # Atoms come by component: 4 chains of 6 x 6 + 2 atoms, 50 x 3, 5 x 5.
    assert system.n_atoms == 152 + 150 + 25
    edges = np.array([18.0, 18.0, 30.0])
    positions = system.get_positions()
    z = np.mod(positions[:, 2] / edges[2], 1.0)
    assert (z[:152] <= 0.5 + 1e-9).all()
    assert (z[152:302] >= 0.5 - 1e-9).all()
    d = positions[302:] - edges * np.array([0.5, 0.5, 0.75])
    d -= edges * np.round(d / edges)
    assert (np.linalg.norm(d, axis=1) <= 6.0 + 1e-9).all()


@pytest.mark.parametrize("region, error, message", [
    ("z", TypeError, "region must be None or a dict with one key, 'slab', 'box' or 'sphere'"),
    ({"cylinder": {}}, ValueError, "region must be None or a dict with one key, 'slab', 'box' or 'sphere'"),
    ({"slab": {"axis": "z", "from": 0.2}}, ValueError, "region['slab'] needs the key 'to'"),
    ({"slab": {"axis": "w", "from": 0.2, "to": 0.5}}, ValueError, "region axis must be 'x', 'y' or 'z' (got 'w')"),
    ({"box": {"from": [0, 0, 0], "to": [1, 1]}}, ValueError, "expected a sequence of length 3 (got 2)"),
    ({"sphere": {"center": [0.5, 0.5, 0.5], "radius": -1.0}}, ValueError, "a sphere needs a radius above 0 A (got -1)"),
])
def test_regions_refused(region, error, message):
    with pytest.raises(error) as info:
        zolt.Builder().add_molecule_smiles("W", 3, smiles="O", region=region)
    assert str(info.value) == message
