# Builds an editable RDKit molecule from plain atom, bond and position lists.
# Run by the zolt module with these names set in its locals beforehand:
#   atoms_data  list of (element, formal charge, residue name, residue id)
#   bonds_data  list of (i, j, bond order)
#   pos         list of [x, y, z] in angstrom, one per atom
# It leaves the molecule in `result_mol`.
from rdkit import Chem
from rdkit.Geometry import Point3D

inputs = locals()
atoms_data = inputs["atoms_data"]
bonds_data = inputs["bonds_data"]
pos = inputs["pos"]

mol = Chem.RWMol()
for element, formal_charge, res_name, res_id in atoms_data:
    atom = Chem.Atom(element)
    atom.SetFormalCharge(int(formal_charge))
    atom.SetNoImplicit(True)
    atom.SetNumExplicitHs(0)
    index = mol.AddAtom(atom)
    info = Chem.AtomPDBResidueInfo()
    info.SetName(element)
    info.SetResidueName(res_name)
    info.SetResidueNumber(res_id if res_id != 0 else 1)
    mol.GetAtomWithIdx(index).SetMonomerInfo(info)

for i, j, order in bonds_data:
    if abs(order - 1.5) < 0.1:
        bond_type = Chem.BondType.AROMATIC
    elif abs(order - 2.0) < 0.1:
        bond_type = Chem.BondType.DOUBLE
    elif abs(order - 3.0) < 0.1:
        bond_type = Chem.BondType.TRIPLE
    else:
        bond_type = Chem.BondType.SINGLE
    mol.AddBond(i, j, bond_type)

conformer = Chem.Conformer(mol.GetNumAtoms())
for index, xyz in enumerate(pos):
    conformer.SetAtomPosition(index, Point3D(xyz[0], xyz[1], xyz[2]))
mol.AddConformer(conformer, assignId=True)

mol.UpdatePropertyCache(strict=False)
Chem.SanitizeMol(mol, Chem.SanitizeFlags.SANITIZE_ALL ^ Chem.SanitizeFlags.SANITIZE_PROPERTIES)
result_mol = mol
