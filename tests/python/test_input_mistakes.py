"""What a user who gets an input wrong is told from Python: the file, the word, the limit."""
import numpy as np
import pytest

import zolt

ENOENT = "No such file or directory (os error 2)"


def test_file_errors_name_the_path(tmp_path, data_dir):
    gone = tmp_path / "gone.mol2"
    ethanol = zolt.System.from_file(str(data_dir / "ethyl_acetate.mol2"))
    recipe = tmp_path / "r.yaml"
    recipe.write_text("system: {density: 1}\ncomponents:\n  - {name: EA, role: molecule, input: {file: gone.mol2}}\n")
    dump = str(data_dir / "lj_small_wrapped.dump")
    cases = [
        (lambda: zolt.System.from_file(str(gone)), OSError,
         f'Failed to read file: {ENOENT}\n  caused by: while reading "{gone}"'),
        (lambda: zolt.Molecule.from_file(str(gone)), OSError,
         f'Failed to read file: {ENOENT}\n  caused by: while reading "{gone}"'),
        (lambda: ethanol.to_file(str(tmp_path / "no" / "x.mol2")), OSError,
         f'Failed to write file: {ENOENT}\n  caused by: while writing "{tmp_path / "no" / "x.mol2"}"'),
        (lambda: zolt.run_analyze_cli(["zolt-analyze", "msd", str(tmp_path / "t.dump"), "-q", "type 1"]),
         RuntimeError, f'{ENOENT}\n  caused by: while reading "{tmp_path / "t.dump"}"'),
        (lambda: zolt.run_analyze_cli(["zolt-analyze", "msd", dump, "-q", "type 1", "-o", str(tmp_path / "no" / "m.dat")]),
         RuntimeError, f'{ENOENT}\n  caused by: while writing "{tmp_path / "no" / "m.dat"}"'),
        (lambda: zolt.run_build_cli(["zolt-build", "-r", str(recipe)]), RuntimeError,
         f'{ENOENT}\n  caused by: while reading "{tmp_path / "gone.mol2"}"'),
        (lambda: zolt.Builder().load_recipe(str(tmp_path / "gone.yaml")), RuntimeError,
         f'Failed to load recipe: Failed to read recipe file: "{tmp_path / "gone.yaml"}"\n  caused by: {ENOENT}\n'
         f'  caused by: while reading "{tmp_path / "gone.yaml"}"'),
    ]
    for call, error, message in cases:
        with pytest.raises(error) as info:
            call()
        assert str(info.value) == message
    assert not (tmp_path / "no").exists()


def test_query_errors_name_the_word_and_its_column():
    builder = zolt.Builder(box_size=[10.0, 10.0, 10.0])
    builder.add_molecule_smiles("W", 1, "O")
    system = builder.build()
    cases = [
        ("type one", 'invalid digit found in string\n  caused by: query word "one" at column 6'),
        ("element O with element", 'Missing element name\n  caused by: query word "element" at column 16'),
        ("not " * 100000, 'Missing query after "not"\n  caused by: query word "not" at column 399997'),
    ]
    for query, message in cases:
        with pytest.raises(ValueError) as info:
            zolt.compute_rdf(system, query)
        assert str(info.value) == message
    # A long chain of "not" is counted, not followed: an even number gives the inner group back.
    r, g = zolt.compute_rdf(system, "not " * 100000 + "element O with element H", r_max=2.0, n_bins=20)
    assert g.any()


def test_recipe_mistakes_are_warned_or_refused(tmp_path, capfd):
    recipe = tmp_path / "r.yaml"
    recipe.write_text("system: {density: 1, cell_shape: [8, 8, 8]}\ncomponents:\n"
                      "  - name: W\n    role: molecule\n    input: {smile: O}\n    cout: 2\n")
    builder = zolt.Builder()
    builder.load_recipe(str(recipe))
    out = capfd.readouterr().out
    assert out.splitlines() == [
        "Warning: unknown key `cout` in component W at line 6 (did you mean `count`?)",
        "Warning: unknown key `smile` in input of component W at line 5 (did you mean `smiles`?)",
    ]

    dense = zolt.Builder(density=50.0)
    dense.add_molecule_smiles("W", 2, "O")
    with pytest.raises(RuntimeError) as info:
        dense.build()
    assert str(info.value) == ("Build failed: Target density 50 g/cm^3 is above the limit of 5 g/cm^3: "
                               "no molecular cell is that dense (check the value and its unit)")

    monomer = zolt.Builder(box_size=[10.0, 10.0, 10.0])
    monomer.add_molecule_smiles("PE", 1, "*CC*")
    with pytest.raises(RuntimeError) as info:
        monomer.build()
    assert str(info.value) == ("Build failed: Component 'PE' has 2 attachment point(s) (element R) in its template "
                               "but its role is molecule; attachment points are only for polymer components")


def test_a_written_cell_keeps_its_residues(tmp_path):
    builder = zolt.Builder(box_size=[12.0, 12.0, 12.0])
    builder.add_molecule_smiles("WAT", 2, "O")
    builder.add_molecule_smiles("MET", 1, "C")
    path = tmp_path / "cell.mol2"
    builder.build().to_file(str(path))
    back = zolt.System.from_file(str(path))
    # The two waters' oxygens against their four hydrogens, read back by residue name: the four
    # O-H bonds (about 0.97 Å) are the only pairs below 1.2 Å. With g = count / (N_A N_B / V shell),
    # the counts summed over the bins are 4.
    n_bins, r_max, volume = 6, 1.2, 12.0**3
    r, g = zolt.compute_rdf(back, "resname WAT and element O with resname wat and element H", r_max=r_max,
                            n_bins=n_bins)
    half = r_max / n_bins / 2
    shells = 4.0 / 3.0 * np.pi * ((r + half) ** 3 - (r - half) ** 3)
    assert (g * 2 * 4 / volume * shells).sum() == pytest.approx(4.0)


def test_numbers_that_cannot_be_right_are_refused_naming_the_argument(tmp_path, data_dir):
    dump = str(data_dir / "lj_small_wrapped.dump")
    water = zolt.Builder(box_size=[10.0, 10.0, 10.0], seed=1)
    water.add_molecule_smiles("W", 2, "O")
    system = water.build()
    nan = float("nan")
    cases = [
        (lambda: zolt.Builder(density=nan), "argument 'density' must be a positive finite number (got nan)"),
        (lambda: zolt.Builder(density=-1.0), "argument 'density' must be a positive finite number (got -1)"),
        (lambda: zolt.Builder().set_density(0.0), "argument 'density' must be a positive finite number (got 0)"),
        (lambda: zolt.Builder(box_size=[10.0, 0.0, 10.0]),
         "argument 'box_size': each edge must be a positive finite number (got 0)"),
        (lambda: zolt.Builder().set_cell([10.0, 10.0, float("inf")]),
         "argument 'box_size': each edge must be a positive finite number (got inf)"),
        (lambda: system.get_neighbor_list(0.0), "The neighbour-list cutoff must be a positive number (got 0)"),
        (lambda: zolt.compute_rdf(dump, "type 1", n_bins=0), "The RDF needs at least one bin (got n_bins 0)"),
        (lambda: zolt.compute_rdf(dump, "type 1", r_max=nan), "The RDF cut-off must be a positive finite distance (got nan)"),
        (lambda: zolt.compute_msd(dump, "type 1", dt=0.0), "The time step dt must be a positive finite number (got 0)"),
        (lambda: zolt.compute_rg(dump, "type 1", dt=-1.0), "The time step dt must be a positive finite number (got -1)"),
        (lambda: zolt.compute_rdf(dump, "type 1", n_bins=10**12), "An RDF of 1000000000000 bins would need"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value).startswith(message)
    with pytest.raises(RuntimeError, match=r"^The force threshold must be a finite number of 0 or more \(got nan\)$"):
        zolt.Molecule.from_smiles("O").relax(threshold=nan, verbose=False)
    # The command line refuses the same numbers, and writes nothing.
    out = tmp_path / "g.dat"
    for args in (["rdf", dump, "-q", "type 1", "--bins", "0", "-o", str(out)],
                 ["msd", dump, "-q", "type 1", "--dt", "nan", "-o", str(out)]):
        with pytest.raises(RuntimeError):
            zolt.run_analyze_cli(["zolt-analyze", *args])
    assert not out.exists()


def test_builds_too_large_for_memory_are_refused_up_front():
    builder = zolt.Builder(box_size=[100.0, 100.0, 100.0])
    builder.add_molecule_smiles("W", 10**12, "O")
    with pytest.raises(RuntimeError, match=r"^Build failed: A build of about 3e\+12 atoms would need [0-9.]+ [KMGTPE]iB of memory"):
        builder.build()


def test_templates_and_polymers_given_by_hand_are_checked():
    monomer = zolt.Molecule.from_smiles("*CC*")
    two = np.array([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0]])
    b = zolt.Builder(box_size=[20.0, 20.0, 20.0])
    cases = [
        (lambda: b.add_template("T", two, ["C", "Xx"], []), ValueError,
         'Atom 1 has the element "Xx", which is not in the element table'),
        (lambda: b.add_template("T", two, ["C", ""], []), ValueError,
         'Atom 1 has the element "", which is not in the element table'),
        (lambda: b.add_template("T", two, ["C", "C"], [(0, 0, 1.0)]), ValueError, "Bond 0 joins atom 0 with itself"),
        (lambda: b.add_template("T", two, ["C", "C"], [(0, 1, float("nan"))]), ValueError,
         "Bond 0 has the order nan; orders are numbers above 0 and up to 3"),
        (lambda: b.add_template("T", two, ["C", "C"], [(0, 1, -5.0)]), ValueError,
         "Bond 0 has the order -5; orders are numbers above 0 and up to 3"),
        (lambda: b.add_template("T", two, ["C", "C"], [(0, 1, 1.0), (1, 0, 1.0)]), ValueError,
         "Bonds 0 and 1 both join atoms 1 and 0"),
        (lambda: b.add_template("T", np.array([[0.0, float("nan"), 0.0]]), ["C"], []), ValueError,
         "Atom 0 has a position that is not finite (0, nan, 0)"),
        (lambda: b.add_template("T", two, ["C"], []), ValueError, "add_template got 2 position rows but 1 elements"),
        (lambda: b.add_template("T", np.zeros((2, 4)), ["C", "C"], []), ValueError,
         "argument 'positions': expected 3 columns (x, y, z), got 4"),
        (lambda: b.add_polymer("PE", 1, 5, "*CC*", tacticity="foo"), ValueError,
         "tacticity must be None, 'isotactic', 'syndiotactic' or 'atactic' (got 'foo')"),
        (lambda: zolt.Molecule.from_polymer(monomer, 3, head=0, tail=1, h_leaving=0, t_leaving=0), RuntimeError,
         "Failed to generate polymer chain: Atom 0 is both the head and the tail leaving atom; a chain needs two "
         "leaving atoms"),
        (lambda: zolt.Molecule.from_smiles("C").from_polymer(zolt.Molecule.from_smiles("C"), 3, head=0, tail=0,
                                                                h_leaving=1, t_leaving=0), RuntimeError,
         "Failed to generate polymer chain: Atom 0 is a leaving atom and an attachment atom (head 0, tail 0)"),
        (lambda: zolt.System.from_file("a\0b.mol2"), OSError,
         'Failed to read file: The file name contains a NUL byte\n  caused by: while reading "a\\0b.mol2"'),
    ]
    for call, error, message in cases:
        with pytest.raises(error) as info:
            call()
        assert str(info.value) == message
    # A head past the heavy atoms is refused by the builder as by from_polymer.
    b.add_polymer("PE", 1, 5, "*CC*", head=10**6)
    with pytest.raises(RuntimeError, match="Head/Tail index out of bounds. Found 2 heavy atoms."):
        b.build()


def test_writes_refuse_a_nul_byte_in_the_path(tmp_path, data_dir):
    system = zolt.System.from_file(str(data_dir / "ethyl_acetate.mol2"))
    with pytest.raises(OSError, match="The file name contains a NUL byte"):
        system.to_file(str(tmp_path / "a\0b.mol2"))
    assert list(tmp_path.iterdir()) == []
