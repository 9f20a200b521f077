import contextlib
import io

import pytest

import zolt

STY, MMA, BUT = "*CC(c1ccccc1)*", "*CC(C)(C(=O)OC)*", "*CC=CC*"


def residue_names(path):
    """The residue (substructure) name of every atom of a MOL2 file, in order."""
    names, inside = [], False
    for line in path.read_text().splitlines():
        if line.startswith("@<TRIPOS>"):
            inside = line == "@<TRIPOS>ATOM"
        elif inside and line.strip():
            names.append(line.split()[7])
    return names


def test_copolymer_forms_from_python(tmp_path):
    # Styrene copies hold 16 atoms, MMA copies 15, each chain 2 end hydrogens:
    # blocks S3 M2: 3 * 16 + 2 * 15 + 2 = 80; alternating of 4: 2 * 16 + 2 * 15 + 2 = 64.
    b = zolt.Builder(density=0.3, seed=4, packing="grow")
    b.add_polymer("BCP", 2, monomers={"STY": STY, "MMA": MMA}, sequence="STY3 MMA2")
    b.add_polymer("ALT", 1, 4, monomers={"STY": STY, "MMA": MMA}, alternating=["STY", "MMA"])
    b.add_polymer("LST", 1, monomers={"STY": STY, "MMA": MMA}, sequence=["MMA", "STY"])
    cell = b.build()
    assert cell.n_atoms == 2 * 80 + 64 + (16 + 15 + 2)
    cell.to_file(str(tmp_path / "cell.mol2"))
    names = residue_names(tmp_path / "cell.mol2")
    # Copies in order; the end hydrogens belong to the first and last copies.
    expected = ["STY"] * 49 + ["MMA"] * 31
    assert names[:80] == expected and names[80:160] == expected
    alt = names[160:224]
    assert alt.count("STY") == 2 * 16 + 1 and alt.count("MMA") == 2 * 15 + 1  # S M S M with its two caps
    assert names[224:] == ["MMA"] * 16 + ["STY"] * 17


def test_random_copolymer_prints_its_composition():
    b = zolt.Builder(density=0.3, seed=9, packing="grow")
    b.add_polymer("SBR", 3, 10, monomers={"STY": STY, "BUT": BUT}, random={"STY": 0.5, "BUT": 0.5})
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        cell = b.build()
    line = next(l for l in out.getvalue().splitlines() if l.startswith("Composition of SBR (random): "))
    sty = int(line.split("STY ")[1].split()[0])
    but = int(line.split("BUT ")[1].split()[0])
    assert sty + but == 30
    # Styrene copies add C8H8, butadiene copies C4H6; each chain 2 end hydrogens.
    elements = cell.get_elements()
    assert elements.count("C") == 8 * sty + 4 * but
    assert elements.count("H") == 8 * sty + 6 * but + 6


@pytest.mark.parametrize("kwargs, error, message", [
    (dict(monomers={"S": STY}, sequence="S2", alternating=["S"]), ValueError,
     "give one of sequence, alternating or random, not sequence and alternating"),
    (dict(monomers={"S": STY}), ValueError, "monomers need one of sequence, alternating or random"),
    (dict(sequence="S2"), ValueError, "argument 'sequence' needs monomers={key: SMILES, ...}"),
    (dict(monomers={"S": STY, "M": MMA}, sequence="S2 X1"), ValueError,
     "unknown monomer `X` in the sequence (the monomers are S, M)"),
    (dict(monomers={"S": STY, "M": MMA}, random={"S": 0.5, "M": 0.6}, degree=5), ValueError,
     "the fractions in random add up to 1.1; they must add up to 1"),
    (dict(monomers={"S": STY}, alternating=["S"]), ValueError, "argument 'degree' is required here"),
    (dict(monomers=[STY], sequence="S2"), TypeError, "argument 'monomers': expected a dict of key: SMILES, got 'list'"),
    (dict(monomers={"S": STY}, random=["S"], degree=2), TypeError,
     "argument 'random': expected a dict of key: fraction, got 'list'"),
    (dict(monomers={"S": STY}, sequence="S2", smiles="*CC*"), ValueError, "give smiles or monomers, not both"),
    # Counts that each fit 64 bits but whose sum does not: refused, never wrapped to a degree of 1.
    (dict(monomers={"S": STY, "M": MMA}, sequence="S18446744073709551615 M2"), ValueError,
     "the counts of `sequence` add up to more than 18446744073709551615 monomers"),
])
def test_copolymer_arguments_refused(kwargs, error, message):
    with pytest.raises(error) as info:
        zolt.Builder().add_polymer("CP", 2, **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize("kwargs, message", [
    (dict(monomers={"S": "*CC(c1ccccc1)", "M": MMA}, sequence="S2 M2"),
     "Component 'CP', monomer 'S': A polymer monomer needs exactly two attachment points (head and tail); "
     "this one has 1"),
    (dict(monomers={"S": STY, "M": MMA}, sequence="S2 M2", degree=3),
     "Component 'CP': degree is 3 but the sequence has 4 monomers"),
])
def test_copolymer_build_refusals_name_component_and_monomer(kwargs, message):
    b = zolt.Builder(density=0.3)
    b.add_polymer("CP", 2, **kwargs)
    with pytest.raises(RuntimeError) as info:
        b.build()
    assert str(info.value) == "Build failed: " + message


@pytest.mark.parametrize("example, residues", [
    ("ps_b_pmma_melt.yaml", {"STY", "MMA"}),
    ("sbr_random_melt.yaml", {"STY", "BUT"}),
])
def test_copolymer_examples_build(examples_dir, tmp_path, capfd, example, residues):
    target = tmp_path / "cell.mol2"
    zolt.run_build_cli(["zolt-build", "-r", str(examples_dir / example), "-o", str(target)])
    printed = capfd.readouterr().out
    assert set(residue_names(target)) == residues
    if example.startswith("sbr"):
        assert "Composition of SBR (random): STY " in printed


def test_alternating_chains_of_drawn_lengths():
    # lengths 3 and 5: S M S (2 * 16 + 15 + 2 = 49 atoms) and S M S M S (3 * 16 + 2 * 15 + 2 = 80).
    b = zolt.Builder(density=0.3, seed=2, packing="grow")
    b.add_polymer("ALT", 2, monomers={"S": STY, "M": MMA}, alternating=["S", "M"], lengths=[3, 5])
    assert b.build().n_atoms == 49 + 80


def test_monomer_keys_cut_to_a_file_format_stay_distinct(tmp_path):
    # Keys STYRENE and STYRENX share their first five letters (.gro) and three (PDB): the files
    # keep them apart and say how.
    b = zolt.Builder(density=0.3, seed=4, packing="grow")
    b.add_polymer("CP", 1, monomers={"STYRENE": STY, "STYRENX": MMA}, sequence="STYRENE1 STYRENX1")
    cell = b.build()
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        cell.to_file(str(tmp_path / "cell.gro"))
        cell.to_file(str(tmp_path / "cell.pdb"))
    gro = [line[5:10].strip() for line in (tmp_path / "cell.gro").read_text().splitlines()[2:-1]]
    pdb = [line[17:20] for line in (tmp_path / "cell.pdb").read_text().splitlines() if line.startswith("HETATM")]
    # One styrene copy (16 atoms with the head cap), then one MMA copy (15 with the tail cap).
    assert gro == ["STYRE"] * 17 + ["STYR2"] * 16
    assert pdb == ["STY"] * 17 + ["ST2"] * 16
    printed = out.getvalue()
    assert "columns of .gro would coincide; they are written as STYRENE -> STYRE, STYRENX -> STYR2" in printed
    assert "columns of PDB would coincide; they are written as STYRENE -> STY, STYRENX -> ST2" in printed
