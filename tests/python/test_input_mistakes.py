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
