# Stand-in for openff.interchange, for tests only: an Interchange whose electrostatics collection
# takes each molecule's charges from the isomorphic molecule given in charge_from_molecules.
from openff.units import unit


class TopologyKey:
    def __init__(self, atom_indices):
        self.atom_indices = tuple(atom_indices)


class PotentialKey:
    def __init__(self, id):
        self.id = id


class Potential:
    def __init__(self, parameters):
        self.parameters = parameters


class Collection:
    def __init__(self):
        self.key_map = {}
        self.potentials = {}


class Interchange:
    def __init__(self):
        self.topology = None
        self.collections = {}
        self.box = None
        self.force_field = None
        self.charge_from_molecules = None

    @classmethod
    def from_smirnoff(cls, force_field, topology, charge_from_molecules=None):
        interchange = cls()
        interchange.force_field = force_field
        interchange.topology = topology
        interchange.charge_from_molecules = list(charge_from_molecules or [])
        electrostatics = Collection()
        offset = 0
        for molecule in topology.molecules:
            source = next(m for m in interchange.charge_from_molecules if m.is_isomorphic_with(molecule))
            charges = source.partial_charges.m_as(unit.elementary_charge)
            for k in range(molecule.n_atoms):
                key = TopologyKey((offset + k,))
                potential_key = PotentialKey(f"charge-{offset + k}")
                electrostatics.key_map[key] = potential_key
                electrostatics.potentials[potential_key] = Potential({"charge": charges[k] * unit.elementary_charge})
            offset += molecule.n_atoms
        interchange.collections["Electrostatics"] = electrostatics
        return interchange
