"""One recipe, one cell: zolt-build, build_system and Builder.load_recipe read a recipe through the
same preparation, so a seeded recipe gives the same chain on every route."""
import contextlib
import io

import numpy as np
import pytest

import zolt

ETHYLBENZENE = "CC(c1ccccc1)"


def _hydrogen_on(smiles, heavy):
    """The first hydrogen bonded to atom `heavy` of the SMILES template (atoms keep their order)."""
    molecule = zolt.Molecule.from_smiles(smiles)
    elements = molecule.get_elements()
    for i, j, _ in molecule.get_bonds():
        for a, b in ((i, j), (j, i)):
            if a == heavy and elements[b] == "H":
                return b
    raise AssertionError("no hydrogen")


def _index_rows():
    # Ethylbenzene C8H10 (18 atoms): heavy atom 0 is the methyl carbon (the head), 1 the
    # benzylic carbon (the tail). A 6-mer sheds one hydrogen at each end of each of its 5 links:
    # 6 x 18 - 2 x 5 = 98 atoms. The starred styrene C8H8 + 2 R gives 6 x 16 + 2 end caps = 98.
    h0, h1 = _hydrogen_on(ETHYLBENZENE, 0), _hydrogen_on(ETHYLBENZENE, 1)
    return [
        ("stars", "*CC(c1ccccc1)*", "", True),
        ("head only", ETHYLBENZENE, "head_index: 0", True),
        ("tail only", ETHYLBENZENE, "tail_index: 1", True),
        ("both, leaving atoms absent", ETHYLBENZENE, "head_index: 0, tail_index: 1", True),
        (
            "both with leaving atoms",
            ETHYLBENZENE,
            f"head_index: 0, tail_index: 1, head_leaving_index: {h0}, tail_leaving_index: {h1}",
            False,
        ),
    ]


def _recipe(tmp_path, smiles, indices):
    extra = f", {indices}" if indices else ""
    path = tmp_path / "ps.yaml"
    path.write_text(
        "system: {density: 0.5, seed: 11}\n"
        "components:\n"
        "  - name: PS\n"
        "    role: polymer\n"
        f"    input: {{smiles: \"{smiles}\"}}\n"
        f"    polymer_params: {{degree: 6, n_chains: 1, tacticity: atactic{extra}}}\n"
    )
    return path


def _captured(run):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        result = run()
    return result, out.getvalue()


def _resolved_line(text):
    lines = [line for line in text.splitlines() if "Resolved polymer indices" in line]
    assert len(lines) <= 1
    return lines[0] if lines else None


@pytest.mark.parametrize("label,smiles,indices,resolves", _index_rows(), ids=lambda v: v if isinstance(v, str) else "")
def test_every_route_resolves_and_builds_the_same_chain(tmp_path, label, smiles, indices, resolves):
    recipe = _recipe(tmp_path, smiles, indices)
    out_file = tmp_path / "cli.mol2"

    _, cli_text = _captured(lambda: zolt.run_build_cli(["zolt-build", "-r", str(recipe), "-o", str(out_file)]))
    by_cli = zolt.System.from_file(str(out_file))
    by_function, function_text = _captured(lambda: zolt.build_system(str(recipe)))

    def from_builder():
        builder = zolt.Builder()
        builder.load_recipe(str(recipe))
        return builder.build()

    by_builder, builder_text = _captured(from_builder)

    line = _resolved_line(cli_text)
    assert (line is not None) == resolves
    assert _resolved_line(function_text) == line
    assert _resolved_line(builder_text) == line

    assert by_cli.n_atoms == 98
    for other in (by_function, by_builder):
        assert other.get_elements() == by_cli.get_elements()
        assert sorted(other.get_bonds()) == sorted(by_cli.get_bonds())
        # The MOL2 file keeps four decimals.
        np.testing.assert_allclose(other.get_positions(), by_cli.get_positions(), atol=1e-3)
    # Every carbon has four neighbours at most: no link keeps its leaving hydrogen.
    elements = by_cli.get_elements()
    degree = [0] * by_cli.n_atoms
    for i, j, _ in by_cli.get_bonds():
        degree[i] += 1
        degree[j] += 1
    assert max(d for d, e in zip(degree, elements) if e == "C") == 4


def test_file_components_load_beside_the_recipe_in_python_too(tmp_path, data_dir):
    folder = tmp_path / "recipes"
    folder.mkdir()
    (folder / "ethanol.mol2").write_text((data_dir.parent.parent / "examples" / "ethanol.mol2").read_text())
    recipe = folder / "r.yaml"
    recipe.write_text(
        "system: {density: 0.3, seed: 3}\n"
        "components:\n"
        "  - {name: ETH, role: molecule, count: 4, input: {file: ethanol.mol2}}\n"
    )
    system, text = _captured(lambda: zolt.build_system(str(recipe)))
    assert system.n_atoms == 36
    assert f'Loading template for ETH: "{folder / "ethanol.mol2"}"' in text
