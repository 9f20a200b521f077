"""Running a protocol in an engine: the stages cut into segments, the records gathered into the
table, a checkpoint after every segment, the production stage judged after each of its segments
until the density has converged or the time runs out."""
import json
import os
import signal
import tempfile
import time
from contextlib import contextmanager
from dataclasses import asdict, dataclass
from typing import Any, Dict, List, Optional

import numpy as np

from . import convergence, protocols
from .segments import EngineSettings, Segment
from .table import Table

ENGINES = ("openmm", "lammps", "gromacs")
CHECKPOINT = "checkpoint.json"
TABLE = "series.dat"
# Options that only say when to stop or how to judge: they may change when a run continues.
STOPPING_OPTIONS = ("max_time", "check_interval", "threshold", "min_samples")


def _engine_class(name):
    if name == "openmm":
        from .openmm_engine import OpenMMEngine
        return OpenMMEngine
    if name == "lammps":
        from .lammps_engine import LammpsEngine
        return LammpsEngine
    if name == "gromacs":
        from .gromacs_engine import GromacsEngine
        return GromacsEngine
    raise ValueError(f"unknown engine '{name}' (expected {', '.join(ENGINES[:-1])} or {ENGINES[-1]})")


@dataclass
class EquilibrationResult:
    """What a protocol run gives: the equilibrated cell, its density with the statistical error
    of the mean over the production window, whether the density converged, and the records."""

    system: Any  # zolt.System: positions and cell at the end of the run
    density: float  # g/cm³, mean over the production window
    density_error: float  # g/cm³
    converged: bool
    table: Dict[str, np.ndarray]  # the time series, one array per column (see table.COLUMNS)
    judgement: convergence.Judgement
    means: Dict[str, float]  # mean of every recorded quantity over the production window
    protocol: str
    engine: str
    platform: str
    stages: List[protocols.Stage]
    simulated_time: float  # ps of MD, this run and the runs it continued
    wall_time: float  # s of MD and engine calls
    run_dir: str
    velocities: Optional[np.ndarray] = None  # Å/ps where the engine gives them (OpenMM)
    time_step: float = 0.0  # fs

    def __repr__(self):
        state = "converged" if self.converged else "not converged"
        return (f"<EquilibrationResult {self.protocol} in {self.engine}: density {self.density:.4f} ± "
                f"{self.density_error:.4f} g/cm³, {state}, {self.simulated_time:g} ps>")

    @property
    def ns_per_day(self):
        return self.simulated_time / 1000.0 / (self.wall_time / 86400.0) if self.wall_time > 0 else float("nan")

    def summary(self):
        j = self.judgement
        lines = [f"{self.protocol} in {self.engine} ({self.platform}), {self.time_step:g} fs steps: "
                 f"{self.simulated_time:g} ps in {self.wall_time:.1f} s ({self.ns_per_day:.2f} ns/day)",
                 f"density {self.density:.4f} ± {self.density_error:.4f} g/cm³, {j.summary()}"]
        quantities = [("potential_energy", "kcal/mol"), ("temperature", "K"), ("volume", "Å³"), ("rg", "Å")]
        lines.append("means over the window: " + ", ".join(
            f"{name} {self.means[name]:.6g} {unit}" for name, unit in quantities if np.isfinite(self.means[name])))
        return "\n".join(lines)

    def write_table(self, path):
        Table(self.table).write(path)

    def plot(self, path):
        """Draws the density and potential energy against time, the production window's start marked."""
        from .plot import plot_run
        plot_run(self, path)


@contextmanager
def _deferred_interrupt():
    """Ctrl-C inside the block takes effect at its end, so a checkpoint is never half-written."""
    try:
        previous = signal.getsignal(signal.SIGINT)
        caught = []
        signal.signal(signal.SIGINT, lambda *_: caught.append(True))
    except ValueError:  # not the main thread: signals cannot be handled here anyway
        yield
        return
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)
    if caught:
        raise KeyboardInterrupt


def _write_json(path, value):
    with open(path + ".partial", "w", encoding="utf-8") as handle:
        json.dump(value, handle, indent=1)
    os.replace(path + ".partial", path)


class _Run:
    def __init__(self, system, protocol, engine_name, options, settings, run_dir, fresh, report):
        self.protocol, self.engine_name = protocol, engine_name
        self.options, self.settings = options, settings
        self.stages = protocols.stages(protocol, options)
        self.run_dir = run_dir
        self.report = report
        self.signature = {"protocol": protocol, "engine": engine_name, "n_atoms": system.n_atoms,
                          "time_step": settings.time_step, "cutoff": settings.cutoff,
                          "dispersion_correction": settings.dispersion_correction,
                          "options": {k: v for k, v in asdict(options).items() if k not in STOPPING_OPTIONS}}
        os.makedirs(run_dir, exist_ok=True)
        checkpoint = os.path.join(run_dir, CHECKPOINT)
        if fresh or not os.path.exists(checkpoint):
            self.progress = {"stage": 1, "stage_steps": 0, "segments": 0, "md_time": 0.0, "wall_time": 0.0}
            self.table = Table()
            for name in (CHECKPOINT, TABLE):  # the engines' files of an earlier run are overwritten
                if os.path.exists(os.path.join(run_dir, name)):
                    os.remove(os.path.join(run_dir, name))
            system = self._minimise(system)
            self.engine = _engine_class(engine_name)(system, run_dir, settings)
        else:
            with open(checkpoint, encoding="utf-8") as handle:
                saved = json.load(handle)
            self._check_signature(saved["signature"])
            self.progress = saved["progress"]
            self.table = Table.read(os.path.join(run_dir, TABLE))
            self.engine = _engine_class(engine_name)(system, run_dir, settings)
            self.engine.restore()
            self.report(f"continuing from the checkpoint in {run_dir} at {self.progress['md_time']:g} ps")
        self.system = system

    def _check_signature(self, saved):
        differ = [key for key in self.signature if saved.get(key) != self.signature[key]]
        if differ == ["options"]:
            differ = [k for k in self.signature["options"] if saved["options"].get(k) != self.signature["options"][k]]
        if differ:
            raise ValueError(f"the checkpoint in {self.run_dir} is of a run with other settings ({', '.join(differ)}); "
                             "start afresh (fresh=True, --fresh) or use another run folder")

    def _minimise(self, system):
        stage = self.stages[0]
        copy = system.with_coordinates(system.get_positions())
        if stage.steps > 0:
            self.report(f"stage 1/{len(self.stages)}: {stage.describe()}")
            copy.relax(steps=stage.steps, verbose=False)
        return copy

    def _steps(self, ps):
        return int(round(ps * 1000.0 / self.engine.time_step))

    def _judge(self):
        rows = self.table.rows_of_stage(len(self.stages) - 1)
        if not rows.any():
            rows = np.ones(len(self.table), dtype=bool)
        o = self.options
        return convergence.judge(self.table.columns["time"][rows], self.table.columns["density"][rows],
                                 o.threshold, o.min_samples), rows

    def execute(self):
        o, p = self.options, self.progress
        record = max(1, self._steps(o.record_interval))
        chunk = max(record, self._steps(o.check_interval) // record * record)
        resumed = p["segments"] > 0
        while p["stage"] < len(self.stages):
            index = p["stage"]
            stage = self.stages[index]
            production = stage.length is None
            if resumed and production and self._judge()[0].converged:
                break  # a run that had converged before it was stopped
            resumed = False
            total = None if production else max(record, self._steps(stage.length) // record * record)
            left = self._steps(o.max_time - p["md_time"]) // record * record
            if left <= 0:
                self.report(f"stopped at the time limit of {o.max_time:g} ps")
                break
            steps = min(chunk, left, total - p["stage_steps"]) if total else min(chunk, left)
            t_from, t_to = stage.temperature, stage.end_temperature
            done = p["stage_steps"] / total if total else 0.0
            reach = (p["stage_steps"] + steps) / total if total else 0.0
            segment = Segment(stage.ensemble, t_from + done * (t_to - t_from), t_from + reach * (t_to - t_from),
                              stage.pressure, steps, record, new_velocities=p["segments"] == 0)
            started = time.perf_counter()
            rows = self.engine.run(segment, p["segments"] + 1)
            wall = time.perf_counter() - started
            with _deferred_interrupt():
                self.engine.save()
                rows["time"] = rows["time"] + p["md_time"]
                rows["stage"] = np.full(len(rows["time"]), index)
                self.table.append(rows)
                p["segments"] += 1
                p["md_time"] += steps * self.engine.time_step / 1000.0
                p["wall_time"] += wall
                p["stage_steps"] += steps
                if total is not None and p["stage_steps"] >= total:
                    p["stage"], p["stage_steps"] = index + 1, 0
                self.table.write(os.path.join(self.run_dir, TABLE))
                _write_json(os.path.join(self.run_dir, CHECKPOINT), {"signature": self.signature, "progress": p})
            rate = steps * self.engine.time_step / 1e6 / (wall / 86400.0)
            self.report(f"stage {index + 1}/{len(self.stages)} {stage.describe()}: t = {p['md_time']:.1f} ps, "
                        f"density {rows['density'][-1]:.4f} g/cm³, {rate:.2f} ns/day")
            if production:
                judgement, _ = self._judge()
                if judgement.converged:
                    self.report(f"converged: {judgement.summary()}")
                    break
        return self.result()

    def result(self):
        judgement, rows = self._judge()
        window = rows.copy()
        window[np.flatnonzero(rows)[:judgement.start]] = False
        means = {name: float(np.mean(values[window])) if window.any() else float("nan")
                 for name, values in self.table.columns.items() if name not in ("time", "stage")}
        system, velocities = self.engine.final(self.system) if self.progress["segments"] else (self.system, None)
        return EquilibrationResult(
            system=system, density=judgement.mean, density_error=judgement.error, converged=judgement.converged,
            table=dict(self.table.columns), judgement=judgement, means=means, protocol=self.protocol,
            engine=self.engine_name, platform=self.engine.platform, stages=self.stages,
            simulated_time=self.progress["md_time"], wall_time=self.progress["wall_time"], run_dir=self.run_dir,
            velocities=velocities, time_step=self.engine.time_step)


def _printer(progress):
    if callable(progress):
        return progress
    if progress:
        return lambda line: print(line, flush=True)
    return lambda line: None


def equilibrate(system, protocol="liquid", engine="openmm", temperature=300.0, pressure=1.0, max_time=None,
                run_dir=None, fresh=False, progress=True, time_step=None, cutoff=None, platform=None,
                engine_command=None, time_limit=86400.0, threads=None, dispersion_correction=True, **options):
    """Runs `protocol` ("liquid", "melt" or "compress", see protocols.py) on a copy of `system` in
    `engine` ("openmm" in this process, "lammps" or "gromacs" as programs) at `temperature` (K)
    and `pressure` (atm) until the density has converged or `max_time` ps of MD have run;
    returns an EquilibrationResult.

    run_dir: the folder of the engine's files and of the checkpoint (a new temporary folder when
    None). A folder that holds a checkpoint of the same settings is continued, unless `fresh`.
    Ctrl-C stops the run and keeps the last checkpoint (KeyboardInterrupt is raised).
    progress: True prints a line per segment (simulated time, density, ns/day); a callable
    receives the lines instead; False is silent.
    time_step (fs): 2 for OpenMM and GROMACS (bonds to hydrogen constrained), 1 for LAMMPS.
    cutoff (Å): the non-bonded cutoff (default: the engine's production cutoff, 10 Å with PME).
    platform: the OpenMM platform (default: the fastest that runs). engine_command: the LAMMPS
    or GROMACS command as a list of words (["mpirun", "-np", "4", "lmp"]). time_limit: seconds
    for one call of an engine program. threads: CPU threads for the engine.
    dispersion_correction: the long-range Lennard-Jones correction of energy and pressure (for
    homogeneous cells; switch it off for a cell with a surface or vacuum; OpenMM applies it with
    PME only).
    options: the protocol's settings (ProtocolOptions: nvt_time, hot_temperature, hot_time,
    anneal_time, max_temperature, max_pressure, compress_scale, minimise_steps, record_interval,
    check_interval, threshold, min_samples).
    """
    given = dict(options, temperature=float(temperature), pressure=float(pressure))
    if max_time is not None:
        given["max_time"] = float(max_time)
    settings_options = protocols.ProtocolOptions().updated(**given)
    settings_options.check()
    protocols.stages(protocol, settings_options)  # an unknown protocol fails before anything runs
    _engine_class(engine)
    if isinstance(engine_command, str):
        raise TypeError("engine_command must be a list of words, not a string")
    settings = EngineSettings(time_step=time_step, cutoff=cutoff, platform=platform,
                              command=list(engine_command or []), time_limit=time_limit, threads=threads,
                              dispersion_correction=bool(dispersion_correction))
    if run_dir is None:
        run_dir = tempfile.mkdtemp(prefix=f"zolt-{protocol}-{engine}-")
    report = _printer(progress)
    run = _Run(system, protocol, engine, settings_options, settings, str(run_dir), fresh, report)
    try:
        return run.execute()
    except KeyboardInterrupt:
        report(f"stopped; the last checkpoint ({run.progress['md_time']:g} ps) is in {run_dir}: "
               "run again with the same folder to continue")
        raise
