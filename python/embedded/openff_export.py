# Turns an RDKit molecule into an OpenFF Topology, or an Interchange when a force field is given.
# Run by the zolt module with these names set in its locals beforehand:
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

inputs = locals()
rd_mol = inputs["rd_mol"]
pos_nm = inputs["pos_nm"]
partial_charges = inputs["partial_charges"]
is_system = inputs["is_system"]
ff = inputs["ff"]
cell_nm = inputs.get("cell_nm")

positions = np.asarray(pos_nm, dtype=float).reshape(-1, 3)
charges = np.asarray(partial_charges, dtype=float)
unit = openff.units.unit

fragment_indices = Chem.GetMolFrags(rd_mol, asMols=False)
fragment_mols = Chem.GetMolFrags(rd_mol, asMols=True, sanitizeFrags=False)

molecules = []
for indices, fragment in zip(fragment_indices, fragment_mols):
    rows = list(indices)
    molecule = openff.toolkit.Molecule.from_rdkit(fragment, allow_undefined_stereo=True)
    molecule.partial_charges = charges[rows] * unit.elementary_charge
    molecule._conformers = None
    molecule.add_conformer(positions[rows] * unit.nanometer)
    molecules.append(molecule)

topology = openff.toolkit.Topology.from_molecules(molecules)
if is_system:
    topology.box_vectors = np.asarray(cell_nm, dtype=float).reshape(3, 3) * unit.nanometer

result = topology
if ff is not None:
    from openff.interchange import Interchange

    if isinstance(ff, str):
        force_field = openff.toolkit.ForceField(ff, allow_cosmetic_attributes=True)
    else:
        force_field = ff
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
    if is_system:
        result.box = topology.box_vectors
