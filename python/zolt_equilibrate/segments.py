"""What the runner asks an engine to do: one segment of MD, and the settings every engine takes."""
from dataclasses import dataclass, field
from typing import List, Optional

__all__ = ["Segment", "EngineSettings", "AMU_PER_A3_IN_G_PER_CM3", "KJ_PER_KCAL"]

AMU_PER_A3_IN_G_PER_CM3 = 1.66053906660  # 1 amu/Å³ in g/cm³
KJ_PER_KCAL = 4.184
ATM_IN_BAR = 1.01325


@dataclass(frozen=True)
class Segment:
    ensemble: str  # "nvt" or "npt"
    temperature: float  # K at the start
    final_temperature: float  # K at the end (linear ramp)
    pressure: Optional[float]  # atm, NPT
    steps: int
    record_every: int  # steps between two records; steps is a multiple of it
    new_velocities: bool  # draw velocities at `temperature` first (the first segment of a run)


@dataclass
class EngineSettings:
    time_step: Optional[float] = None  # fs; None: the engine's default
    cutoff: Optional[float] = None  # Å; None: the exported force field's production cutoff
    platform: Optional[str] = None  # OpenMM platform name; None: the fastest that works
    command: List[str] = field(default_factory=list)  # LAMMPS or GROMACS command words; empty: the default
    time_limit: float = 86400.0  # s for one call of an engine program
    threads: Optional[int] = None  # CPU threads; None: ZOLT_NUM_THREADS, else the engine's choice
    # The long-range Lennard-Jones correction of energy and pressure (homogeneous liquids and
    # melts; not for cells with a surface or vacuum).
    dispersion_correction: bool = True
