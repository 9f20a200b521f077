"""Build and analyse molecular-dynamics cells of polymers and molecular liquids.

Units: lengths in Å, angles in degrees, energies in kcal/mol, forces in kcal/mol/Å, masses in
amu, densities in g/cm³, charges in elementary charges.
"""

from typing import Any, Dict, List, Optional, Sequence, Tuple, final

import numpy as np
import numpy.typing as npt

_FloatArray = npt.NDArray[np.float64]
_BondTuple = Tuple[int, int, float]

__version__: str

class InternalFault(BaseException):
    """A violated internal assumption, such as a bond index past the last atom.

    Derives from BaseException, not Exception, so ``except Exception`` does not swallow it.
    """

@final
class System:
    """A periodic simulation cell: atoms, bonds and the lattice vectors a, b, c.

    Not constructible directly: use System.from_file, System.from_openff, Builder.build,
    Builder.get_system, build_system, from_ase or from_rdkit.
    """

    @staticmethod
    def from_file(path: str, format: Optional[str] = None) -> System:
        """Read a MOL2 file (with its CRYSIN cell; a 20 Å cube without one)."""
    def to_file(self, path: str) -> None:
        """Write the system in the format of the suffix: .mol2, .data (LAMMPS, five files), .pdb, .gro or .top (GROMACS: .top, .gro and two .mdp files)."""
    def to_lammps(self, path: str, cutoff: float = 6.0) -> List[str]:
        """Write LAMMPS input in the system's force field: cell.data, cell.in.init, cell.in.settings, cell.in.production, cell.in; returns the paths."""
    def compute_energy(
        self,
        cutoff: float = 6.0,
        num_threads: int = 0,
    ) -> Tuple[Dict[str, float], _FloatArray]:
        """Energy terms in the system's force field (bond, angle, torsion, out_of_plane, vdw, coulomb,
        total; kcal/mol) and forces (n, 3).
        """
    def get_force_field_terms(self, cutoff: float = 6.0) -> Dict[str, Any]:
        """The force-field model of the system as arrays (Å, kcal/mol, degrees, e): per-atom data,
        every bonded term, the special pairs with their kind (1: 1-2, 2: 1-3, 3: 1-4) and the
        pair rules; the Coulomb shift constants at `cutoff`; positions of the whole molecules in the
        frame of `box` (a along x, b in xy).
        """
    def to_openmm(
        self,
        nonbonded: Optional[str] = None,
        cutoff: Optional[float] = None,
        rigid_water: bool = True,
    ) -> Any:
        """An OpenMM (topology, system, positions) named tuple of the cell in its force field (needs openmm).

        nonbonded: "pme" (default for GAFF2; 10 Å cutoff) or "exact" (our damped shifted-force
        Coulomb and Lennard-Jones; default for UFF; 6 Å cutoff). Force groups: 0 bonds, 1 angles,
        2 torsions, 3 impropers and out-of-plane terms, 4 van der Waals (all non-bonded with pme),
        5 Coulomb. rigid_water constrains water (GAFF2) instead of its stiff bonds.
        """
    def with_coordinates(
        self,
        positions: Any,
        cell: Optional[Sequence[Sequence[float]]] = None,
    ) -> System:
        """A copy of the system with new positions (n_atoms rows of x, y, z in Å) and, when given, new
        lattice vectors a, b, c (rows, Å); the system itself is unchanged.
        """
    def with_frame(self, path: str) -> System:
        """A copy of the system with the positions and cell of the last frame of a trajectory file
        (LAMMPS dump, .gro, .xtc, .trr, .dcd) whose atoms are the system's, in order.
        """
    def equilibrate(
        self,
        protocol: str = 'liquid',
        engine: str = 'openmm',
        temperature: float = 300.0,
        pressure: float = 1.0,
        max_time: Optional[float] = None,
        **options: Any,
    ) -> Any:
        """Run an equilibration protocol (liquid, melt, compress) in an MD engine (openmm, lammps,
        gromacs) until the density has converged; returns an EquilibrationResult (system, density,
        density_error, converged, table, ...). Options: see zolt_equilibrate.equilibrate (needs the
        engine: openmm, lammps or gromacs).
        """
    @property
    def n_atoms(self) -> int: ...
    @property
    def force_field(self) -> str:
        """The force field the atoms are typed in: "uff" or "gaff2" (relax and compute_energy use it)."""
    @property
    def force_field_parameters(self) -> List[str]:
        """GAFF2: the parameter files (frcmod text) the types need beyond gaff2.dat and the water and
        ion files.
        """
    @property
    def cell(self) -> List[List[float]]:
        """The lattice vectors a, b, c, each as [x, y, z] in Å."""
    def get_elements(self) -> List[str]: ...
    def get_positions(self) -> _FloatArray:
        """Positions, shape (n_atoms, 3), Å; a new array."""
    def get_bonds(self) -> List[_BondTuple]:
        """Bonds as (i, j, order), zero-based atom indices."""
    def get_charges(self) -> List[float]:
        """Partial charges, e."""
    def wrap(self) -> None:
        """Move every atom into the cell."""
    def unwrap(self) -> None:
        """Make every bonded molecule whole across the cell faces."""
    def stack(self, other: System, axis: int) -> None:
        """Append `other` beside this system along lattice vector 0, 1 or 2, growing the cell."""
    def relax(
        self,
        steps: Optional[int] = None,
        threshold: Optional[float] = None,
        verbose: bool = True,
        num_threads: int = 0,
        cutoff: float = 6.0,
        history_size: int = 10,
    ) -> None:
        """Minimise with UFF and FIRE (1000 steps, threshold 1.0 kcal/mol/Å by default), then unwrap."""
    def get_volume(self) -> float:
        """Cell volume, Å³."""
    def get_angles(self, indices: Sequence[Sequence[int]], mic: bool = False) -> List[float]:
        """Angle i-j-k in degrees for every (i, j, k)."""
    def get_dihedrals(self, indices: Sequence[Sequence[int]], mic: bool = False) -> List[float]:
        """Dihedral i-j-k-l in degrees for every (i, j, k, l)."""
    def get_all_distances(self, mic: bool = False) -> _FloatArray:
        """Distance matrix, shape (n_atoms, n_atoms), Å."""
    def get_neighbor_list(self, cutoff: float) -> List[_BondTuple]:
        """Every pair (i, j, distance) with i < j closer than `cutoff` under the minimum image."""
    def get_center_of_mass(self) -> List[float]: ...
    def get_total_mass(self) -> float:
        """Total mass, amu."""
    def get_density(self) -> float:
        """Mass density, g/cm³."""
    def assign_partial_charges(self) -> None:
        """Gasteiger-Marsili partial charges from the bonds."""
    def to_rdkit(self) -> Any:
        """An RDKit molecule of the unwrapped system (needs rdkit)."""
    def to_openff(self, forcefield: Any = None) -> Any:
        """An OpenFF Topology, or an Interchange when a force field (name or object) is given."""
    def to_ase(self) -> Any:
        """An ASE Atoms object with the cell and pbc=True (needs ase)."""
    @staticmethod
    def from_openff(obj: Any) -> System:
        """A system from an OpenFF Molecule, Topology or Interchange."""

@final
class Molecule:
    """One molecule: atoms, bonds and a name ("MOL" unless given).

    Not constructible directly: use the static from_* creators.
    """

    @staticmethod
    def from_smiles(smiles: str, name: Optional[str] = None) -> Molecule:
        """Hydrogens added, 3D coordinates generated and relaxed, Gasteiger charges assigned."""
    @staticmethod
    def from_rdkit(mol: Any, name: Optional[str] = None) -> Molecule: ...
    @staticmethod
    def from_file(path: str, name: Optional[str] = None, format: Optional[str] = None) -> Molecule:
        """Read a MOL (V2000) or MOL2 file, chosen by `format` or the extension."""
    @staticmethod
    def from_polymer(
        monomer: Molecule,
        degree: int,
        head: Optional[int] = None,
        tail: Optional[int] = None,
        h_leaving: Optional[int] = None,
        t_leaving: Optional[int] = None,
        tacticity: Optional[str] = None,
        name: Optional[str] = None,
    ) -> Molecule:
        """Grow a chain of `degree` monomers; tacticity "isotactic", "syndiotactic" or "atactic"."""
    @staticmethod
    def from_openff(obj: Any) -> Molecule: ...
    def to_file(self, path: str) -> None:
        """Write .mol or .mol2 (without a cell record)."""
    def relax(
        self,
        steps: Optional[int] = None,
        threshold: Optional[float] = None,
        verbose: bool = True,
        num_threads: int = 0,
        cutoff: float = 6.0,
        history_size: int = 10,
    ) -> None:
        """Minimise with UFF and FIRE, in place."""
    @property
    def n_atoms(self) -> int: ...
    @property
    def name(self) -> str: ...
    def get_positions(self) -> _FloatArray: ...
    def get_bonds(self) -> List[_BondTuple]: ...
    def get_charges(self) -> List[float]: ...
    def get_elements(self) -> List[str]: ...
    def assign_partial_charges(self) -> None: ...
    def to_rdkit(self) -> Any: ...
    def to_openff(self, forcefield: Any = None) -> Any: ...

@final
class Builder:
    """Assembles a cell step by step: cell or density, components, templates, build, relax."""

    def __init__(
        self,
        box_size: Optional[Sequence[float]] = None,
        density: Optional[float] = None,
        packing: str = 'grid',
        seed: Optional[int] = None,
        force_field: Optional[str] = None,
        charges: Optional[str] = None,
        water_model: Optional[str] = None,
    ) -> None:
        """`box_size`: three orthorhombic edge lengths, Å; `density`: target g/cm³; `packing`:
        "grid" (rigid copies at grid sites) or "grow" (chains grown inside the cell); `seed`:
        repeatable random choices; `force_field`: "uff" (absent) or "gaff2" (typed by AmberTools
        when the cell is built); `charges`: GAFF2 charges, "am1bcc" (absent) or "gasteiger";
        `water_model`: GAFF2 water and ions, "tip3p" (absent) or "spce".
        """
    def set_cell(self, box_size: Sequence[float]) -> None: ...
    def set_density(self, density: float) -> None: ...
    def load_recipe(self, path: str) -> None:
        """Replace the whole recipe by a YAML recipe file; templates stay."""
    def add_molecule(
        self,
        molecule: Molecule,
        count: int,
        region: Optional[Dict[str, Any]] = None,
    ) -> None:
        """`count` copies of `molecule`; `region` confines every atom of them (grown cells), as in a
        recipe: {"slab": {"axis": "z", "from": 0.0, "to": 0.5}}, {"box": {"from": [..], "to": [..]}}
        (fractions of the cell) or {"sphere": {"center": [..], "radius": 12.0}} (centre in fractions,
        radius in Å).
        """
    def add_molecule_smiles(
        self,
        name: str,
        count: int,
        smiles: Optional[str] = None,
        region: Optional[Dict[str, Any]] = None,
    ) -> None:
        """`count` copies of the molecule of `smiles`; `region` as in add_molecule."""
    def add_polymer(
        self,
        name: str,
        count: int,
        degree: Optional[int] = None,
        smiles: Optional[str] = None,
        head: Optional[int] = None,
        tail: Optional[int] = None,
        h_leaving: Optional[int] = None,
        t_leaving: Optional[int] = None,
        tacticity: Optional[str] = None,
        lengths: Any = None,
        end_groups: Optional[Dict[str, str]] = None,
        monomers: Optional[Dict[str, str]] = None,
        sequence: Any = None,
        alternating: Optional[Sequence[str]] = None,
        random: Optional[Dict[str, float]] = None,
        region: Optional[Dict[str, Any]] = None,
    ) -> None:
        """`count` chains of `degree` monomers each.

        `monomers` makes copolymers: {key: SMILES}, each monomer with two attachment points ("*"),
        its key the residue name of its copies, with one of `sequence` (blocks "S50 M50" or a list
        of keys, which sets the degree), `alternating` (a list of keys repeated up to `degree`) or
        `random` ({key: fraction}, fractions adding up to 1, drawn per position from the seed).

        `lengths` makes the chains polydisperse: a list of degrees, one per chain, or
        {"kind": "schulz_zimm" | "flory" | "uniform", "mean_degree": float, "dispersity": float}
        drawn from the builder's seed.

        `end_groups` ends the chains with groups in place of the hydrogen caps:
        {"head": SMILES, "tail": SMILES}, either optional, each with exactly one attachment point
        ("*"), e.g. {"head": "C*", "tail": "*O"}.

        `region` confines every atom of the chains, as in add_molecule (grown cells).
        """
    def add_template(
        self,
        name: str,
        positions: _FloatArray,
        elements: Sequence[str],
        bonds: Sequence[_BondTuple],
    ) -> None:
        """Supply the molecule of component `name` from coordinates (a float64 array, Å)."""
    def add_rdkit_mol(self, name: str, mol: Any) -> None:
        """Supply the molecule of component `name` from an RDKit molecule with a conformer."""
    def build(self) -> System:
        """Build the cell and return a copy of it."""
    def relax(
        self,
        steps: Optional[int] = None,
        threshold: Optional[float] = None,
        verbose: bool = True,
        num_threads: int = 0,
        cutoff: float = 6.0,
        history_size: int = 10,
    ) -> None:
        """Relax the last built cell in place (systems handed out earlier keep their positions)."""
    def get_system(self) -> System:
        """A copy of the last built cell."""

def compute_rdf(
    input: Any,
    query: str,
    r_max: float = 10.0,
    n_bins: int = 200,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    exclude: Optional[str] = None,
    topology: Any = None,
    coordination: bool = False,
) -> Tuple[_FloatArray, ...]:
    """Compute RDF with smart query: (r, g); (r, g, n) with the coordination number n(r).

    `input`: a System, an ASE Atoms object, a list of them (frames), or the path of a trajectory
    file (LAMMPS dump, .gro, either gzipped; .dcd, .xtc, .trr). `start`, `stop`, `step` keep
    frames as a Python slice does (from 0, stop exclusive); `exclude="molecule"` leaves out pairs
    within one molecule; `topology`: a LAMMPS data or MOL2 file of the same atoms. Returns (r, g),
    bin centres in Å and g(r), and with `coordination` n(r), the mean number of B atoms within
    each bin's upper edge of an A atom.
    """

def compute_msd(
    input: Any,
    query: str,
    max_lag: int = 0,
    dt: float = 1.0,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    molecules: bool = False,
    topology: Any = None,
) -> Dict[str, _FloatArray]:
    """Compute MSD with smart query (of molecular centres of mass with molecules=True).

    Returns {"time": lag * step * dt, "msd": Å²}; `max_lag` 0 means every lag. Unwrapped by the
    image flags of a dump when it has them, else by the jump rule. With `molecules` the centres
    of mass of the selected atoms of each molecule move (g3).
    """

def compute_rg(
    input: Any,
    query: str,
    dt: float = 1.0,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, Any]:
    """Compute the radius of gyration of each molecule with smart query.

    Returns {"time": frame index * dt, "rg": mean Rg (Å), "rg2": mean Rg² (Å²), "per_molecule":
    (frames, molecules) Rg, "molecules": molecule ids, "mass_weighted": bool}.
    """

def frame_index(path: Any) -> List[Tuple[int, int]]:
    """(byte offset, atom count) of every frame of a trajectory file (byte offsets of the decompressed text for a gzip file).

    Text files are indexed by one pass over their lines that converts only the atom counts; DCD
    frames by their fixed size; XTC and TRR frames by reading their headers.
    """

def rdf_partial(
    path: Any,
    query: str,
    r_max: float = 10.0,
    n_bins: int = 200,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    offset: Optional[int] = None,
    exclude: Optional[str] = None,
    topology: Any = None,
) -> Dict[str, Any]:
    """RDF pair counts of a block of frames, to merge with rdf_merge.

    `offset`: the byte offset of frame `start` from frame_index; reading begins there. Returns
    {"counts": uint64 array, "frames": int, "volume_sum": Σ cell volumes (Å³), "pairs": pairs per
    frame, "r_max": float, "size_a": atoms of group A}.
    """

def rdf_merge(parts: Sequence[Dict[str, Any]]) -> Dict[str, Any]:
    """The sum of RDF partial results of the same groups and bins (counts add exactly)."""

def rdf_from_partial(part: Dict[str, Any], coordination: bool = False) -> Tuple[_FloatArray, ...]:
    """(r, g_r) of a merged RDF partial result; (r, g_r, n_r) with the coordination number."""

def msd_partial(
    path: Any,
    query: str,
    max_lag: int = 0,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    offset: Optional[int] = None,
    first: Optional[int] = None,
    last: Optional[int] = None,
    molecules: bool = False,
    topology: Any = None,
) -> Dict[str, Any]:
    """MSD displacement sums of the group entries first to last (past the end: none), or of the molecules first to last with molecules=True, to merge with msd_merge.

    Returns {"sums": (3, lags) array per axis, "entries": int, "frames": int}.
    """

def msd_merge(parts: Sequence[Dict[str, Any]]) -> Dict[str, Any]:
    """The sum of MSD partial results over the same frames."""

def msd_from_partial(part: Dict[str, Any], dt: float = 1.0) -> Dict[str, _FloatArray]:
    """{"time", "msd"} of a merged MSD partial result; pass dt * step for stepped frames."""

def rg_partial(
    path: Any,
    query: str,
    dt: float = 1.0,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    offset: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, Any]:
    """Radius of gyration of a block of frames.

    compute_rg of the frames `start`..`stop` of a file, read from byte `offset` of frame `start`.
    """

def compute_end_to_end(
    input: Any,
    query: str,
    max_lag: int = 0,
    dt: float = 1.0,
    r_max: float = 0.0,
    n_bins: int = 100,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, Any]:
    """End-to-end vectors R of each molecule (last minus first selected atom): per-frame <R^2> (time, r2), the autocorrelation <R(t).R(0)>/<R^2> (lag_time, acf), the distribution of |R| (r, p) and mean_r2.

    Returns {"time": frame index * dt, "r2": Å², "lag_time": lag * step * dt, "acf", "r": bin
    centres (Å) up to r_max (0: the first frame's cell diagonal), "p": probability density per Å,
    "mean_r2": Å²}.
    """

def end_to_end_partial(
    path: Any,
    query: str,
    max_lag: int = 0,
    r_max: float = 0.0,
    n_bins: int = 100,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    offset: Optional[int] = None,
    first: Optional[int] = None,
    last: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, Any]:
    """End-to-end sums of the molecules first to last over every frame, to merge with end_to_end_merge."""

def end_to_end_merge(parts: Sequence[Dict[str, Any]]) -> Dict[str, Any]:
    """Sum of end-to-end partial results."""

def end_to_end_from_partial(part: Dict[str, Any], dt: float = 1.0) -> Dict[str, Any]:
    """The compute_end_to_end dict of a merged partial result."""

def compute_bond_acf(
    input: Any,
    query: str,
    max_lag: int = 0,
    dt: float = 1.0,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, _FloatArray]:
    """Bond orientation autocorrelation of the selection's bonds: time, p1 = <u(t).u(0)>, p2 = <P2(u(t).u(0))>.

    Bonds: a topology's bonds between selected atoms, else consecutive selected atoms of one
    molecule.
    """

def bond_acf_partial(
    path: Any,
    query: str,
    max_lag: int = 0,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    offset: Optional[int] = None,
    first: Optional[int] = None,
    last: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, Any]:
    """Bond autocorrelation sums of the bonds first to last, to merge with bond_acf_merge."""

def bond_acf_merge(parts: Sequence[Dict[str, Any]]) -> Dict[str, Any]:
    """Sum of bond autocorrelation partial results."""

def bond_acf_from_partial(part: Dict[str, Any], dt: float = 1.0) -> Dict[str, _FloatArray]:
    """The compute_bond_acf dict of a merged partial result."""

def compute_persistence(
    input: Any,
    query: str,
    max_separation: int = 0,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, Any]:
    """<cos theta(s)> of bonds s apart along each chain, the mean bond length and the persistence length fitted to its decay.

    Returns {"separation", "cos_theta", "bond_length": Å, "persistence_length": Å (NaN when
    <cos theta(1)> <= 0.1 leaves nothing to fit), "fit_points": int}.
    """

def persistence_partial(
    path: Any,
    query: str,
    max_separation: int = 0,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    offset: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, Any]:
    """Bond correlation sums of a block of frames, to merge with persistence_merge."""

def persistence_merge(parts: Sequence[Dict[str, Any]]) -> Dict[str, Any]:
    """Sum of persistence partial results."""

def persistence_from_partial(part: Dict[str, Any]) -> Dict[str, Any]:
    """The compute_persistence dict of a merged partial result."""

def compute_density_profile(
    input: Any,
    query: str,
    axis: str = 'z',
    bins: int = 100,
    mass: bool = False,
    symmetric: bool = False,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, _FloatArray]:
    """Number density (1/A^3) or mass density (g/cm^3) of the selection along a cell axis: position (A), density.

    `symmetric` folds the profile about the selection's centre along the axis (slabs).
    """

def density_partial(
    path: Any,
    query: str,
    axis: str = 'z',
    bins: int = 100,
    mass: bool = False,
    symmetric: bool = False,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    step: Optional[int] = None,
    offset: Optional[int] = None,
    topology: Any = None,
) -> Dict[str, Any]:
    """Density profile sums of a block of frames, to merge with density_merge."""

def density_merge(parts: Sequence[Dict[str, Any]]) -> Dict[str, Any]:
    """Sum of density profile partial results."""

def density_from_partial(part: Dict[str, Any]) -> Dict[str, _FloatArray]:
    """The compute_density_profile dict of a merged partial result."""

def build_system(recipe_path: str) -> System:
    """Build a system from a recipe YAML file."""

def recipe_equilibrate_settings(recipe_path: str) -> Dict[str, str]:
    """The `equilibrate:` section of a recipe, each key with its value as written (with the system's
    temperature when the section names none).
    """

def from_ase(atoms: Any) -> System:
    """Create a System object from an ASE Atoms object."""

def from_rdkit(mol: Any) -> System:
    """Create a System object from an RDKit Mol object."""

def run_analyze_cli(args: Sequence[str]) -> None:
    """Helper function to run the analyze CLI logic from Python"""

def run_build_cli(args: Sequence[str]) -> None:
    """Run zolt-build with `args` (program name first)."""
