import numpy as np
import pytest

import zolt

ase = pytest.importorskip("ase")


def water_box():
    # One water molecule in a 10 Å periodic box.
    return ase.Atoms("OH2", positions=[[1, 1, 1], [1.96, 1, 1], [0.76, 1.93, 1]], cell=[10, 10, 10], pbc=True)


def test_rdf_of_a_system_with_default_bins(data_dir):
    s = zolt.from_ase(water_box())
    r, g = zolt.compute_rdf(s, "element O with element H")
    assert r.shape == g.shape == (200,)
    assert r[0] == pytest.approx(0.025)
    # Two O-H pairs at 0.96 and about 0.96 Å: g is non-zero in the bins holding them only.
    assert set(np.nonzero(g)[0]) <= {19, 20}


def test_rdf_of_an_ideal_pair_matches_the_shell_volume():
    # One pair at 1.5 Å in a 10 Å cube, groups of one atom each: the bin [1.5, 1.6) holds one count,
    # g = 1 / (4π/3 (1.6³ - 1.5³) · (1 / 1000)).
    atoms = ase.Atoms("CO", positions=[[0, 0, 0], [1.55, 0, 0]], cell=[10, 10, 10], pbc=True)
    r, g = zolt.compute_rdf(atoms, "element C with element O", r_max=2.0, n_bins=20)
    expected = 1000.0 / (4.0 / 3.0 * np.pi * (1.6**3 - 1.5**3))
    assert g[15] == pytest.approx(expected)
    assert g.sum() == pytest.approx(expected)


def test_rdf_refusals():
    s = zolt.from_ase(water_box())
    with pytest.raises(ValueError, match="Missing element name"):
        zolt.compute_rdf(s, "element")
    with pytest.raises(ValueError, match=r"^Index 7 is out of bounds for system with 3 atoms$"):
        zolt.compute_rdf(s, "index 7 with index 0")
    for r_max in (0.0, -1.0, float("nan"), float("inf")):
        with pytest.raises(ValueError, match=r"^The RDF cut-off must be a positive finite distance \(got "):
            zolt.compute_rdf(s, "element O", r_max=r_max)
    with pytest.raises(ValueError, match=r"^The RDF cut-off must be a positive finite distance \(got 0\)$"):
        zolt.compute_rdf("no such file.dump", "element O", r_max=0.0)  # refused before the file is read
    with pytest.raises(ValueError, match="no frames"):
        zolt.compute_rdf([], "element O")
    # A group that selects nothing is an error quoting the query.
    with pytest.raises(ValueError, match=r'^The first group of the query "element Xe with element O" selects no atoms$'):
        zolt.compute_rdf(s, "element Xe with element O", n_bins=10)
    with pytest.raises(ValueError, match=r'^The query "elment O" selects no atoms$'):
        zolt.compute_msd(s, "elment O")


def test_msd_of_ase_frames_with_dt():
    frames = []
    for k in range(5):
        a = ase.Atoms("CO", positions=[[1 + 0.5 * k, 2, 2], [5, 5, 5]], cell=[10, 10, 10], pbc=True)
        frames.append(a)
    out = zolt.compute_msd(frames, "element C", dt=2.0)
    assert set(out) == {"time", "msd"}
    np.testing.assert_allclose(out["time"], [0, 2, 4, 6, 8])
    np.testing.assert_allclose(out["msd"], [(0.5 * lag) ** 2 for lag in range(5)])  # ballistic
    short = zolt.compute_msd(frames, "element C", max_lag=2)
    assert len(short["msd"]) == 3


def test_msd_refusals():
    with pytest.raises(TypeError, match=r"^Input must be a System, ASE Atoms, or List\[Atoms\]$"):
        zolt.compute_msd(5, "element C")
    ragged = [ase.Atoms("CO", positions=np.zeros((2, 3)), cell=[9, 9, 9]), ase.Atoms("C", cell=[9, 9, 9])]
    with pytest.raises(ValueError, match="^The frame index 1 holds 1 atoms, but the first frame holds 2$"):
        zolt.compute_msd(ragged, "element C")


def test_from_ase_and_from_rdkit_cells():
    s = zolt.from_ase(water_box())
    assert s.n_atoms == 3 and s.get_bonds() == []
    np.testing.assert_allclose(s.cell, np.eye(3) * 10)
    with pytest.raises(ValueError, match="^Empty ASE object$"):
        zolt.from_ase([])
    Chem = pytest.importorskip("rdkit.Chem")
    from rdkit.Chem import AllChem

    mol = Chem.AddHs(Chem.MolFromSmiles("CO"))
    AllChem.EmbedMolecule(mol, randomSeed=1)
    m = zolt.from_rdkit(mol)
    assert m.n_atoms == 6
    np.testing.assert_allclose(m.cell, np.eye(3) * 20)


def test_build_system_from_a_recipe(tmp_path):
    recipe = tmp_path / "r.yaml"
    recipe.write_text("system: {cell_shape: [15, 15, 15], density: 0}\n"
                      "components:\n  - {name: W, role: molecule, input: {smiles: O}, count: 20}\n")
    s = zolt.build_system(str(recipe))
    assert s.n_atoms == 60
    np.testing.assert_allclose(s.cell, np.eye(3) * 15)
    with pytest.raises(RuntimeError, match="^Failed to load recipe: "):
        zolt.build_system(str(tmp_path / "missing.yaml"))
    bad = tmp_path / "bad.yaml"
    bad.write_text("system: {density: 1}\ncomponents:\n  - {name: X, role: molecule, input: {smiles: 'C1CC'}}\n")
    with pytest.raises(RuntimeError, match="^Failed to parse SMILES for X: "):
        zolt.build_system(str(bad))


def test_commands_report_errors_and_end_with_system_exit_where_the_program_ends(tmp_path, capsys):
    with pytest.raises(RuntimeError, match=r"Unsupported output format: xyz. Use .mol2, .data, .pdb, .gro or .top"):
        recipe = tmp_path / "r.yaml"
        recipe.write_text("system: {cell_shape: [12, 12, 12], density: 0}\ncomponents: []\n")
        zolt.run_build_cli(["zolt-build", "-r", str(recipe), "-o", str(tmp_path / "out.xyz")])
    # The interpreter lives on: the parser's text is printed and SystemExit carries its status.
    cases = [(zolt.run_analyze_cli, ["zolt-analyze", "msd", "--help"], 0, "Usage", ""),
             (zolt.run_build_cli, ["zolt-build", "--version"], 0, "zolt-build " + zolt.__version__, ""),
             (zolt.run_build_cli, ["zolt-build", "--packing", "tight"], 2, "", "--packing: tight not in {grid,grow}"),
             (zolt.run_analyze_cli, ["zolt-analyze", "rdf", "traj.dump"], 2, "", "--query is required")]
    for command, argv, status, out, err in cases:
        with pytest.raises(SystemExit) as stop:
            command(argv)
        assert stop.value.code == status, argv
        printed = capsys.readouterr()
        assert out in printed.out and err in printed.err, (argv, printed)


def test_docstrings_carry_signature_and_description():
    assert zolt.compute_rdf.__text_signature__ == (
        "(input, query, r_max=10.0, n_bins=200, start=None, stop=None, step=None, exclude=None, topology=None, "
        "coordination=False)")
    assert zolt.compute_rdf.__doc__.startswith(
        "Compute RDF with smart query: (r, g); (r, g, n) with the coordination number n(r).\n\n`input`: a System")
    assert zolt.run_build_cli.__text_signature__ == "(args)"
    names = [n for n in vars(zolt) if not n.startswith("_")]
    functions = [n for n in names if callable(getattr(zolt, n)) and n[0].islower()]
    assert functions == ["compute_rdf", "compute_msd", "compute_rg",
                         "frame_index", "rdf_partial", "rdf_merge", "rdf_from_partial", "msd_partial", "msd_merge",
                         "msd_from_partial", "rg_partial",
                         "compute_end_to_end", "end_to_end_partial", "end_to_end_merge", "end_to_end_from_partial",
                         "compute_bond_acf", "bond_acf_partial", "bond_acf_merge", "bond_acf_from_partial",
                         "compute_persistence", "persistence_partial", "persistence_merge", "persistence_from_partial",
                         "compute_density_profile", "density_partial", "density_merge", "density_from_partial",
                         "build_system", "recipe_equilibrate_settings", "from_ase", "from_rdkit", "run_analyze_cli",
                         "run_build_cli"]
