# Reads atoms, bonds and cell out of an OpenFF Molecule, Topology or Interchange.
# Run by the zolt module with `obj` set in its locals beforehand. It leaves:
#   atoms_data  list of dicts: id, element, charge, formal_charge, pos (angstrom), res_name, res_id
#   bonds_data  list of dicts: i, j, order
#   cell_ang    3x3 nested list, angstrom
import numpy as np
import openff.toolkit
import openff.units

unit = openff.units.unit
source = locals()["obj"]

# Interchange charges, by topology atom index.
interchange_charges = None
if hasattr(source, "topology"):
    topology = source.topology
    if hasattr(source, "collections") and "Electrostatics" in source.collections:
        electrostatics = source.collections["Electrostatics"]
        charge_by_atom = {}
        for key, potential_key in electrostatics.key_map.items():
            potential = electrostatics.potentials[potential_key]
            charge_by_atom[key.atom_indices[0]] = float(potential.parameters["charge"].m_as(unit.elementary_charge))
        interchange_charges = []
        for index in range(len(charge_by_atom)):
            interchange_charges.append(charge_by_atom[index])
elif isinstance(source, openff.toolkit.Molecule):
    topology = source.to_topology()
elif isinstance(source, openff.toolkit.Topology):
    topology = source
else:
    raise TypeError("Unsupported type: " + str(type(source)))

atoms_data = []
offset = 0
for molecule_index, molecule in enumerate(topology.molecules):
    n_atoms = molecule.n_atoms
    if molecule.conformers:
        positions = np.asarray(molecule.conformers[0].m_as(unit.angstrom), dtype=float)
    else:
        positions = np.zeros((n_atoms, 3))
    if interchange_charges is not None:
        charges = interchange_charges[offset:]
    elif molecule.partial_charges is not None:
        charges = np.asarray(molecule.partial_charges.m_as(unit.elementary_charge), dtype=float)
    else:
        charges = np.zeros(n_atoms)
    res_name = molecule.name if molecule.name else "UNL"
    for k, atom in enumerate(molecule.atoms):
        atoms_data.append(
            {
                "id": offset + k,
                "element": atom.symbol,
                "charge": float(charges[k]),
                "formal_charge": float(atom.formal_charge.m_as(unit.elementary_charge)),
                "pos": [float(positions[k][0]), float(positions[k][1]), float(positions[k][2])],
                "res_name": res_name,
                "res_id": molecule_index + 1,
            }
        )
    offset += n_atoms

bonds_data = []
for bond in topology.bonds:
    order = bond.bond_order
    bonds_data.append(
        {
            "i": topology.atom_index(bond.atom1),
            "j": topology.atom_index(bond.atom2),
            "order": float(order) if order else 1.0,
        }
    )

box = getattr(source, "box", None)
if box is not None:
    cell_ang = np.asarray(box.m_as(unit.angstrom), dtype=float).reshape(3, 3).tolist()
elif topology.box_vectors is not None:
    cell_ang = np.asarray(topology.box_vectors.m_as(unit.angstrom), dtype=float).reshape(3, 3).tolist()
else:
    cell_ang = [[100.0, 0.0, 0.0], [0.0, 100.0, 0.0], [0.0, 0.0, 100.0]]
