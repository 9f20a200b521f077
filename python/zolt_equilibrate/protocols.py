"""The equilibration protocols as tables of stages.

A stage is one run in one ensemble: energy minimisation (ours, ``System.relax``), NVT or NPT at
a temperature that may ramp from ``temperature`` to ``final_temperature``, at ``pressure`` (atm,
NPT only), for ``length`` ps. The last stage of every protocol has no length: it is the
production stage, NPT at the target temperature and pressure, run until the density has
converged (see convergence.py) or the time runs out.

liquid   minimise; NVT at T (``nvt_time``); NPT at T, P until converged.
melt     minimise; NVT at ``hot_temperature`` (``hot_time``), which loosens the contacts a grown
         cell is made with; NPT cooling linearly from ``hot_temperature`` to T at P
         (``anneal_time``); NPT at T, P until converged.
compress minimise; the 21-step compression and decompression scheme of G. S. Larsen, P. Lin,
         K. E. Hart and C. M. Colina, Macromolecules 44, 6944-6951 (2011), Table 1: seven cycles
         of NVT at ``max_temperature`` (1000 K), NVT at T and NPT at T, at pressures of 0.02,
         0.6, 1, 0.5, 0.1 and 0.01 times ``max_pressure`` (50,000 bar) and finally P, with the
         lengths of COMPRESSION_SCHEME (times ``compress_scale``); its final 800 ps NPT step is
         our production stage, run until converged. It starts cells packed at low density.
"""
from dataclasses import dataclass, fields, replace
from typing import List, Optional

BAR_IN_ATM = 1.0 / 1.01325

NAMES = ("liquid", "melt", "compress")


@dataclass(frozen=True)
class Stage:
    ensemble: str  # "minimise", "nvt" or "npt"
    temperature: float = 0.0  # K at the start of the stage
    final_temperature: Optional[float] = None  # K at its end (a linear ramp); None: constant
    pressure: Optional[float] = None  # atm, NPT
    length: Optional[float] = None  # ps; None: the production stage, run until converged
    steps: int = 0  # minimisation steps

    @property
    def end_temperature(self):
        return self.temperature if self.final_temperature is None else self.final_temperature

    def describe(self):
        if self.ensemble == "minimise":
            return f"minimise ({self.steps} steps, ours)"
        t = f"{self.temperature:g} K" if self.final_temperature is None else f"{self.temperature:g} -> {self.final_temperature:g} K"
        p = f", {self.pressure:g} atm" if self.ensemble == "npt" else ""
        length = "until converged" if self.length is None else f"{self.length:g} ps"
        return f"{self.ensemble.upper()} {t}{p}, {length}"


# Larsen et al. (2011), Table 1: (ensemble, temperature, pressure as a fraction of the maximum
# pressure, length in ps). "max" is the maximum temperature, "T" the target one; the last row's
# pressure None is the target pressure.
COMPRESSION_SCHEME = (
    ("nvt", "max", None, 50), ("nvt", "T", None, 50), ("npt", "T", 0.02, 50),
    ("nvt", "max", None, 50), ("nvt", "T", None, 100), ("npt", "T", 0.6, 50),
    ("nvt", "max", None, 50), ("nvt", "T", None, 100), ("npt", "T", 1.0, 50),
    ("nvt", "max", None, 50), ("nvt", "T", None, 100), ("npt", "T", 0.5, 5),
    ("nvt", "max", None, 5), ("nvt", "T", None, 10), ("npt", "T", 0.1, 5),
    ("nvt", "max", None, 5), ("nvt", "T", None, 10), ("npt", "T", 0.01, 5),
    ("nvt", "max", None, 5), ("nvt", "T", None, 10), ("npt", "T", None, 800),
)


@dataclass
class ProtocolOptions:
    """Every setting of a protocol run; units: K, atm, ps, fs."""

    temperature: float = 300.0
    pressure: float = 1.0
    time_step: Optional[float] = None  # fs; None: the engine's default (2 with bonds to H constrained, else 1)
    minimise_steps: int = 300
    nvt_time: float = 20.0  # liquid
    hot_temperature: Optional[float] = None  # melt; None: T + 150 K
    hot_time: float = 20.0  # melt
    anneal_time: float = 50.0  # melt
    max_temperature: float = 1000.0  # compress
    max_pressure: float = 50000.0 * BAR_IN_ATM  # compress, atm
    compress_scale: float = 1.0  # compress: every fixed length times this
    max_time: float = 2000.0  # ps of MD in all, then the run stops, converged or not
    record_interval: float = 1.0  # ps between two rows of the table
    check_interval: float = 20.0  # ps of production between two judgements (and checkpoints)
    threshold: float = 0.005  # largest relative drift of the density over the production window
    min_samples: float = 20.0  # effective samples the production window must hold

    def check(self):
        """ValueError naming the first option out of its range."""
        positive = ["temperature", "pressure", "nvt_time", "hot_time", "anneal_time", "max_temperature",
                    "max_pressure", "compress_scale", "max_time", "record_interval", "check_interval",
                    "threshold", "min_samples"]
        for name in positive:
            value = getattr(self, name)
            if not (isinstance(value, (int, float)) and value > 0.0 and value < float("inf")):
                raise ValueError(f"{name} must be a positive number (got {value!r})")
        for name in ("time_step", "hot_temperature"):
            value = getattr(self, name)
            if value is not None and not (isinstance(value, (int, float)) and 0.0 < value < float("inf")):
                raise ValueError(f"{name} must be a positive number (got {value!r})")
        if not (isinstance(self.minimise_steps, int) and self.minimise_steps >= 0):
            raise ValueError(f"minimise_steps must be a whole number >= 0 (got {self.minimise_steps!r})")
        if self.check_interval < self.record_interval:
            raise ValueError(f"check_interval ({self.check_interval:g} ps) is shorter than record_interval "
                             f"({self.record_interval:g} ps)")

    @classmethod
    def names(cls):
        return [f.name for f in fields(cls)]

    def updated(self, **changes):
        unknown = sorted(set(changes) - set(self.names()))
        if unknown:
            raise TypeError(f"unknown option{'s' if len(unknown) > 1 else ''}: {', '.join(unknown)} "
                            f"(known: {', '.join(self.names())})")
        return replace(self, **changes)


def stages(protocol: str, options: ProtocolOptions) -> List[Stage]:
    """The stages of `protocol` with `options`; ValueError for an unknown name."""
    T, P = options.temperature, options.pressure
    minimise = Stage("minimise", T, steps=options.minimise_steps)
    production = Stage("npt", T, pressure=P)
    if protocol == "liquid":
        return [minimise, Stage("nvt", T, length=options.nvt_time), production]
    if protocol == "melt":
        hot = options.hot_temperature if options.hot_temperature is not None else T + 150.0
        return [minimise, Stage("nvt", hot, length=options.hot_time),
                Stage("npt", hot, final_temperature=T, pressure=P, length=options.anneal_time), production]
    if protocol == "compress":
        out = [minimise]
        for ensemble, which, fraction, length in COMPRESSION_SCHEME[:-1]:
            temperature = options.max_temperature if which == "max" else T
            pressure = fraction * options.max_pressure if ensemble == "npt" else None
            out.append(Stage(ensemble, temperature, pressure=pressure, length=length * options.compress_scale))
        return out + [production]
    raise ValueError(f"unknown protocol '{protocol}' (expected {', '.join(NAMES[:-1])} or {NAMES[-1]})")
