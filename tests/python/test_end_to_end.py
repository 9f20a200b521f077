import numpy as np

import zolt


def test_polymer_in_solvent_cell_from_python(tmp_path):
    b = zolt.Builder(box_size=[26.0, 26.0, 26.0])
    b.add_polymer("PE", 2, 6, smiles="*CC*", tacticity="atactic")
    b.add_molecule(zolt.Molecule.from_smiles("CO", name="MEOH"), 40)
    built = b.build()
    # Two chains of six ethylene units capped by hydrogens (2 x 38 atoms) and 40 methanols (6 atoms each).
    assert built.n_atoms == 2 * 38 + 40 * 6
    b.relax(steps=50, verbose=False)
    relaxed = b.get_system()
    assert relaxed.n_atoms == built.n_atoms and relaxed.get_bonds() == built.get_bonds()

    path = tmp_path / "cell.mol2"
    relaxed.to_file(str(path))
    back = zolt.System.from_file(str(path))
    assert back.n_atoms == relaxed.n_atoms
    assert back.get_elements() == relaxed.get_elements()
    np.testing.assert_allclose(back.cell, relaxed.cell, atol=1e-4)
    np.testing.assert_allclose(back.get_positions(), relaxed.get_positions(), atol=1e-5)

    r, g = zolt.compute_rdf(back, "element O with element O", r_max=8.0, n_bins=40)
    assert r.shape == g.shape == (40,)
    assert np.all(np.isfinite(g)) and g.max() > 0
    # Methanol oxygens keep the placement's 2.5 Å heavy-atom spacing apart before relaxation,
    # and the short relaxation cannot bring two of them to a bond length.
    assert not g[r < 1.8].any()
