# Turns an RDKit molecule into an OpenFF Topology, or an Interchange when a force field is given.
# Run by the zolt module with these names set beforehand:
#   rd_mol           the RDKit molecule (one or more fragments)
#   pos_nm           flat list of all coordinates, nm
#   partial_charges  list of partial charges, e
#   is_system        True when the input is a periodic system
#   ff               force field object, force field file name, or None
#   cell_nm          flat list of the 9 cell values (a, b, c), nm; set only for a system
# It leaves the Topology or Interchange in `result`.
import numpy as np
import openff.toolkit
import openff.units
from rdkit import Chem

positions = np.asarray(pos_nm, dtype=float).reshape(-1, 3)  # noqa: F821
charges = np.asarray(partial_charges, dtype=float)  # noqa: F821
unit = openff.units.unit

fragment_indices = Chem.GetMolFrags(rd_mol, asMols=False)  # noqa: F821
fragment_mols = Chem.GetMolFrags(rd_mol, asMols=True, sanitizeFrags=False)  # noqa: F821

molecules = []
for indices, fragment in zip(fragment_indices, fragment_mols):
    rows = list(indices)
    molecule = openff.toolkit.Molecule.from_rdkit(fragment, allow_undefined_stereo=True)
    molecule.partial_charges = charges[rows] * unit.elementary_charge
    molecule._conformers = None
    molecule.add_conformer(positions[rows] * unit.nanometer)
    molecules.append(molecule)

topology = openff.toolkit.Topology.from_molecules(molecules)
if is_system:  # noqa: F821
    topology.box_vectors = np.asarray(cell_nm, dtype=float).reshape(3, 3) * unit.nanometer  # noqa: F821

result = topology
if ff is not None:  # noqa: F821
    from openff.interchange import Interchange

    if isinstance(ff, str):  # noqa: F821
        force_field = openff.toolkit.ForceField(ff, allow_cosmetic_attributes=True)  # noqa: F821
    else:
        force_field = ff  # noqa: F821
    unique_molecules = []
    for molecule in molecules:
        seen = False
        for kept in unique_molecules:
            if molecule.is_isomorphic_with(kept):
                seen = True
                break
        if not seen:
            unique_molecules.append(molecule)
    result = Interchange.from_smirnoff(
        force_field=force_field, topology=topology, charge_from_molecules=unique_molecules
    )
    if is_system:  # noqa: F821
        result.box = topology.box_vectors
