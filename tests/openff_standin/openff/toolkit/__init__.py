# Stand-in for openff.toolkit, for tests only: Molecule, Topology and ForceField with just the
# members zolt's converters and their tests use.
import numpy as np

from openff.units import Quantity, unit

_SYMBOLS = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F", 11: "Na", 16: "S", 17: "Cl"}


class Atom:
    def __init__(self, symbol, formal_charge, molecule):
        self.symbol = symbol
        self.formal_charge = formal_charge * unit.elementary_charge
        self.molecule = molecule


class Bond:
    def __init__(self, atom1, atom2, bond_order):
        self.atom1 = atom1
        self.atom2 = atom2
        self.bond_order = bond_order


class Molecule:
    def __init__(self):
        self.name = ""
        self.atoms = []
        self.bonds = []
        self.partial_charges = None
        self._conformers = None

    @property
    def n_atoms(self):
        return len(self.atoms)

    @property
    def conformers(self):
        return self._conformers

    def add_atom(self, atomic_number, formal_charge, is_aromatic):
        self.atoms.append(Atom(_SYMBOLS[atomic_number], formal_charge, self))
        return len(self.atoms) - 1

    def add_bond(self, atom1, atom2, bond_order, is_aromatic):
        self.bonds.append(Bond(self.atoms[atom1], self.atoms[atom2], bond_order))

    def add_conformer(self, coordinates):
        if not isinstance(coordinates, Quantity) or coordinates.units.dimension != "length":
            raise ValueError("a conformer must be a length quantity")
        if coordinates.shape != (self.n_atoms, 3):
            raise ValueError(f"a conformer must have shape ({self.n_atoms}, 3), got {coordinates.shape}")
        if self._conformers is None:
            self._conformers = []
        self._conformers.append(coordinates)

    @classmethod
    def from_rdkit(cls, rdmol, allow_undefined_stereo=False):
        molecule = cls()
        if rdmol.HasProp("_Name"):
            molecule.name = rdmol.GetProp("_Name")
        for atom in rdmol.GetAtoms():
            molecule.add_atom(atom.GetAtomicNum(), atom.GetFormalCharge(), atom.GetIsAromatic())
        for bond in rdmol.GetBonds():
            molecule.add_bond(bond.GetBeginAtomIdx(), bond.GetEndAtomIdx(), bond.GetBondTypeAsDouble(), False)
        for conformer in rdmol.GetConformers():
            molecule.add_conformer(np.asarray(conformer.GetPositions()) * unit.angstrom)
        return molecule

    def to_topology(self):
        return Topology.from_molecules([self])

    def is_isomorphic_with(self, other):
        def graph(molecule):
            index = {id(atom): k for k, atom in enumerate(molecule.atoms)}
            bonds = {(min(index[id(b.atom1)], index[id(b.atom2)]), max(index[id(b.atom1)], index[id(b.atom2)]),
                      b.bond_order) for b in molecule.bonds}
            return [a.symbol for a in molecule.atoms], bonds

        return graph(self) == graph(other)


class Topology:
    def __init__(self):
        self.molecules = []
        self.box_vectors = None

    @classmethod
    def from_molecules(cls, molecules):
        topology = cls()
        topology.molecules = list(molecules)
        return topology

    @property
    def atoms(self):
        return [atom for molecule in self.molecules for atom in molecule.atoms]

    @property
    def bonds(self):
        return [bond for molecule in self.molecules for bond in molecule.bonds]

    @property
    def n_atoms(self):
        return len(self.atoms)

    def atom_index(self, atom):
        for k, candidate in enumerate(self.atoms):
            if candidate is atom:
                return k
        raise ValueError("atom is not in this topology")


class ForceField:
    def __init__(self, source, allow_cosmetic_attributes=False):
        if not str(source).endswith(".offxml"):
            raise OSError(f"Source '{source}' could not be read")
        self.source = source
        self.allow_cosmetic_attributes = allow_cosmetic_attributes
