"""Equilibration of zolt cells in MD engines: named protocols (liquid, melt, compress) run in
OpenMM (in this process), LAMMPS or GROMACS until the density has converged.

    result = cell.equilibrate(protocol="liquid", engine="openmm", temperature=298.0)
    result.density, result.density_error, result.converged, result.system, result.table

`zolt-equilibrate` (or ``python -m zolt_equilibrate``) is the command."""
from .convergence import Judgement, detect_equilibration, judge, statistical_inefficiency
from .programs import EngineError
from .protocols import NAMES as PROTOCOLS
from .protocols import ProtocolOptions, Stage, stages
from .runner import ENGINES, EquilibrationResult, equilibrate

__all__ = ["equilibrate", "EquilibrationResult", "EngineError", "ProtocolOptions", "Stage", "stages", "PROTOCOLS",
           "ENGINES", "judge", "Judgement", "detect_equilibration", "statistical_inefficiency"]
