"""The small GAFF2 mixtures the engine tests start from: ethanol or an ester, toluene (impropers at
the ring), TIP3P water and NaCl, built as users build them."""
import zolt

SMILES = {"ETH": "CCO", "EST": "CC(=O)OCC", "TOL": "Cc1ccccc1", "WAT": "O", "NA": "[Na+]", "CL": "[Cl-]"}


def gaff2_mixture_builder(edge, counts):
    """A Builder that has built a cubic cell of `edge` Å holding counts[name] of each molecule of
    SMILES, in the order given, in GAFF2 with Gasteiger charges (seed 3); not relaxed."""
    b = zolt.Builder(box_size=[edge, edge, edge], force_field="gaff2", charges="gasteiger", seed=3)
    for name, count in counts.items():
        b.add_molecule_smiles(name, count, smiles=SMILES[name])
    b.build()
    return b
