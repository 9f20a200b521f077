"""GROMACS as programs: the cell written by System.to_file(".top") (topology, .gro and the NVT and
NPT .mdp files, which hold the force field's run settings), one grompp and mdrun per segment from
those .mdp files with the segment's length, temperatures (a ramp by simulated annealing),
pressure and velocities set, then `gmx energy` for the records. The state between segments is
mdrun's .gro and checkpoint; the final .gro is read back by zolt's .gro reader. Bonds to hydrogen
are constrained by the .mdp files, so the default time step is 2 fs."""
import math
import os
import re

import numpy as np

from .programs import EngineError, ProgramEngine, run
from .segments import AMU_PER_A3_IN_G_PER_CM3, ATM_IN_BAR, KJ_PER_KCAL

DEFAULT_COMMAND = ["gmx"]
ENERGY_TERMS = {"nvt": ("Temperature", "Potential"), "npt": ("Temperature", "Potential", "Box-X", "Box-Y", "Box-Z")}


def mdp_with(text, changes):
    """The .mdp `text` with the values of `changes` (keys spelled with - or _) replaced, and the
    keys it does not hold added at its end."""
    wanted = {key.replace("_", "-").lower(): value for key, value in changes.items()}
    out = []
    for line in text.splitlines():
        match = re.match(r"\s*([A-Za-z0-9_-]+)\s*=", line)
        key = match.group(1).replace("_", "-").lower() if match else None
        if key in wanted:
            out.append(f"{match.group(1):<20} = {wanted.pop(key)}")
        else:
            out.append(line)
    out += [f"{key:<20} = {value}" for key, value in wanted.items()]
    return "\n".join(out) + "\n"


def read_xvg(path):
    """{legend: column} of a `gmx energy` .xvg file; 'time' is the first column."""
    legends, rows = ["time"], []
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            match = re.match(r'@\s+s\d+\s+legend\s+"(.*)"', line)
            if match:
                legends.append(match.group(1))
            elif line.strip() and line[0] not in "#@":
                rows.append([float(v) for v in line.split()])
    data = np.array(rows, ndmin=2) if rows else np.empty((0, len(legends)))
    return {name: data[:, k] for k, name in enumerate(legends)}


class GromacsEngine(ProgramEngine):
    name = "gromacs"

    def __init__(self, system, folder, settings):
        super().__init__(folder, settings, DEFAULT_COMMAND, "apt-get install gromacs", 2.0)
        system.to_file(os.path.join(folder, "cell.top"))
        self.templates = {}
        for ensemble in ("nvt", "npt"):
            with open(os.path.join(folder, f"cell.{ensemble}.mdp"), encoding="utf-8") as handle:
                self.templates[ensemble] = handle.read()
        self.system = system
        self.total_mass = system.get_total_mass()
        self.box = np.array(system.cell)
        self.start = "cell"  # .gro, and .cpt once a segment ran

    def _mdp(self, segment):
        t0, t1 = segment.temperature, segment.final_temperature
        length = segment.steps * self.time_step / 1000.0
        calc = math.gcd(segment.record_every, 10)
        changes = {"dt": f"{self.time_step / 1000.0:g}", "nsteps": segment.steps, "nstenergy": segment.record_every,
                   "nstcalcenergy": calc, "nsttcouple": calc, "nstlog": segment.steps, "nstxout-compressed": 0,
                   "ref-t": f"{t0:g}", "gen-vel": "yes" if segment.new_velocities else "no",
                   "continuation": "no" if segment.new_velocities else "yes",
                   "DispCorr": "EnerPres" if self.dispersion_correction else "no"}
        if segment.new_velocities:
            changes.update({"gen-temp": f"{t0:g}", "gen-seed": -1})
        if t1 != t0:
            changes.update({"annealing": "single", "annealing-npoints": 2, "annealing-time": f"0 {length:g}",
                            "annealing-temp": f"{t0:g} {t1:g}"})
        if segment.ensemble == "npt":
            changes.update({"ref-p": f"{segment.pressure * ATM_IN_BAR:g}", "nstpcouple": calc})
        if self.cutoff:
            changes.update({"rcoulomb": f"{self.cutoff / 10:g}", "rvdw": f"{self.cutoff / 10:g}"})
        return mdp_with(self.templates[segment.ensemble], changes)

    def run(self, segment, number):
        name = f"segment_{number:04d}"
        with open(os.path.join(self.folder, name + ".mdp"), "w", encoding="utf-8") as handle:
            handle.write(self._mdp(segment))
        gmx = self.command
        checkpoint = ["-t", self.start + ".cpt"] if os.path.exists(os.path.join(self.folder, self.start + ".cpt")) else []
        run([*gmx, "grompp", "-f", name + ".mdp", "-c", self.start + ".gro", *checkpoint, "-p", "cell.top",
             "-o", name + ".tpr", "-po", name + ".mdout.mdp", "-maxwarn", "0"], self.folder, name + ".grompp.out",
            self.time_limit)
        threads = ["-ntomp", str(int(self.threads))] if self.threads else []
        run([*gmx, "mdrun", "-deffnm", name, "-ntmpi", "1", *threads, "-pin", "off"], self.folder,
            name + ".mdrun.out", self.time_limit)
        terms = ENERGY_TERMS[segment.ensemble]
        run([*gmx, "energy", "-f", name + ".edr", "-o", name + ".xvg"], self.folder, name + ".energy.out",
            self.time_limit, stdin_text="\n".join(terms) + "\n0\n")
        series = read_xvg(os.path.join(self.folder, name + ".xvg"))
        missing = [term for term in terms if term not in series]
        n = segment.steps // segment.record_every
        if missing or len(series["time"]) != n + 1:
            raise EngineError(f"gmx energy gave {len(series['time'])} records of {n + 1}"
                              f"{', without ' + ', '.join(missing) if missing else ''} "
                              f"(see {os.path.join(self.folder, name + '.energy.out')})")
        rows = {key: values[1:] for key, values in series.items()}  # the first record is the state before the segment
        if segment.ensemble == "npt":
            a, b, c = rows["Box-X"] * 10.0, rows["Box-Y"] * 10.0, rows["Box-Z"] * 10.0
        else:
            a, b, c = (np.full(n, length) for length in np.linalg.norm(self.box, axis=1))
        volume = a * b * c if segment.ensemble == "npt" else np.full(n, abs(np.linalg.det(self.box)))
        self._pending = name
        return {"time": rows["time"] - series["time"][0], "temperature": rows["Temperature"],
                "density": self.total_mass * AMU_PER_A3_IN_G_PER_CM3 / volume,
                "potential_energy": rows["Potential"] / KJ_PER_KCAL, "volume": volume, "a": a, "b": b, "c": c,
                "rg": np.full(n, np.nan)}

    def save(self):
        for suffix in (".gro", ".cpt"):
            os.replace(os.path.join(self.folder, self._pending + suffix), os.path.join(self.folder, "state" + suffix))
        self.restore()

    def restore(self):
        self.start = "state"
        self.box = np.array(self.system.with_frame(os.path.join(self.folder, "state.gro")).cell)

    def final(self, system):
        return system.with_frame(os.path.join(self.folder, "state.gro")), None
