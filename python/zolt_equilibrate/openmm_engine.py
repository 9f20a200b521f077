"""OpenMM in this process: the cell from System.to_openmm, Langevin dynamics (LangevinMiddle,
friction 1/ps) and a Monte Carlo barostat (every 25 steps) switched on for NPT segments. Bonds
to hydrogen become constraints, so the default time step is 2 fs. With PME (GAFF2) the
dispersion correction is on unless switched off. The engine state (positions,
velocities, box, time) is saved as OpenMM's XML state."""
import os

import numpy as np

from .programs import EngineError
from .segments import AMU_PER_A3_IN_G_PER_CM3, ATM_IN_BAR, KJ_PER_KCAL
from .table import CHAIN_ATOMS

BAROSTAT_INTERVAL = 25
FRICTION = 1.0  # 1/ps
GAS_CONSTANT = 8.314462618e-3  # kJ/(mol K)
STATE_FILE = "openmm_state.xml"


def _import_openmm():
    try:
        import openmm
        from openmm import unit
    except ImportError:
        raise EngineError("the openmm engine needs OpenMM: pip install openmm (or pip install 'zolt[openmm]')") from None
    return openmm, unit


class OpenMMEngine:
    name = "openmm"

    def __init__(self, system, folder, settings):
        openmm, unit = _import_openmm()
        self._openmm, self._unit = openmm, unit
        self.folder = folder
        self.time_step = settings.time_step or 2.0
        cell = system.to_openmm(**({"cutoff": settings.cutoff} if settings.cutoff else {}))
        omm = cell.system
        masses = np.array([omm.getParticleMass(i).value_in_unit(unit.dalton) for i in range(omm.getNumParticles())])
        if self.time_step > 1.0:
            self._constrain_hydrogen_bonds(openmm, omm, masses)
        for force in (omm.getForce(k) for k in range(omm.getNumForces())):
            if isinstance(force, openmm.NonbondedForce):
                force.setUseDispersionCorrection(settings.dispersion_correction)
        self.total_mass = masses.sum()
        removes_momentum = any(isinstance(omm.getForce(k), openmm.CMMotionRemover) for k in range(omm.getNumForces()))
        self.degrees_of_freedom = 3 * len(masses) - omm.getNumConstraints() - (3 if removes_momentum else 0)
        self.barostat = openmm.MonteCarloBarostat(1.0, 300.0, 0)
        omm.addForce(self.barostat)
        self.context, self.integrator, self.platform = self._context(omm, settings)
        self.context.setPositions(cell.positions)
        self.chains = [np.array([a.index for a in residue.atoms()]) for residue in cell.topology.residues()
                       if len(residue) >= CHAIN_ATOMS]
        self.masses = masses
        self._npt = False

    @staticmethod
    def _constrain_hydrogen_bonds(openmm, omm, masses):
        constrained = {tuple(sorted(omm.getConstraintParameters(k)[:2])) for k in range(omm.getNumConstraints())}
        for force in (omm.getForce(k) for k in range(omm.getNumForces())):
            if not isinstance(force, openmm.HarmonicBondForce):
                continue
            for b in range(force.getNumBonds()):
                i, j, length, _ = force.getBondParameters(b)
                if (masses[i] < 1.5 or masses[j] < 1.5) and tuple(sorted((i, j))) not in constrained:
                    omm.addConstraint(i, j, length)

    def _context(self, omm, settings):
        openmm = self._openmm
        names = [settings.platform] if settings.platform else \
            sorted((openmm.Platform.getPlatform(k).getName() for k in range(openmm.Platform.getNumPlatforms())),
                   key=lambda n: -openmm.Platform.getPlatformByName(n).getSpeed())
        threads = settings.threads or os.environ.get("ZOLT_NUM_THREADS")
        failures = []
        for name in names:
            try:
                platform = openmm.Platform.getPlatformByName(name)
                properties = {"Threads": str(int(threads))} if threads and name == "CPU" else {}
                integrator = openmm.LangevinMiddleIntegrator(300.0, FRICTION, self.time_step / 1000.0)
                return openmm.Context(omm, integrator, platform, properties), integrator, name
            except Exception as error:  # OpenMM raises its own exception types for a platform without devices
                failures.append(f"{name}: {error}")
        raise EngineError("no OpenMM platform could run the cell:\n  " + "\n  ".join(failures))

    def _set_ensemble(self, segment):
        npt = segment.ensemble == "npt"
        if npt:
            self.context.setParameter(self._openmm.MonteCarloBarostat.Pressure(), segment.pressure * ATM_IN_BAR)
        if npt != self._npt:
            self.barostat.setFrequency(BAROSTAT_INTERVAL if npt else 0)
            self.context.reinitialize(preserveState=True)
            self._npt = npt

    def _set_temperature(self, kelvin):
        self.integrator.setTemperature(kelvin)
        self.context.setParameter(self._openmm.MonteCarloBarostat.Temperature(), kelvin)

    def run(self, segment, number):
        """Runs the segment; returns its records (time in ps from the segment's start)."""
        self._set_ensemble(segment)
        if segment.new_velocities:
            self.context.setVelocitiesToTemperature(segment.temperature)
        n = segment.steps // segment.record_every
        rows = {name: np.empty(n) for name in ("time", "temperature", "density", "potential_energy", "volume",
                                                  "a", "b", "c", "rg")}
        for k in range(n):
            fraction = (k + 0.5) / n
            self._set_temperature(segment.temperature + fraction * (segment.final_temperature - segment.temperature))
            self.integrator.step(segment.record_every)
            state = self.context.getState(getEnergy=True, getPositions=bool(self.chains))
            box = np.array(state.getPeriodicBoxVectors(asNumpy=True).value_in_unit(self._unit.angstrom))
            volume = abs(np.linalg.det(box))
            kinetic = state.getKineticEnergy().value_in_unit(self._unit.kilojoule_per_mole)
            rows["time"][k] = (k + 1) * segment.record_every * self.time_step / 1000.0
            rows["temperature"][k] = 2.0 * kinetic / (self.degrees_of_freedom * GAS_CONSTANT)
            rows["density"][k] = self.total_mass * AMU_PER_A3_IN_G_PER_CM3 / volume
            rows["potential_energy"][k] = state.getPotentialEnergy().value_in_unit(self._unit.kilojoule_per_mole) / KJ_PER_KCAL
            rows["volume"][k] = volume
            rows["a"][k], rows["b"][k], rows["c"][k] = np.linalg.norm(box, axis=1)
            rows["rg"][k] = self._mean_rg(state) if self.chains else np.nan
        return rows

    def _mean_rg(self, state):
        positions = state.getPositions(asNumpy=True).value_in_unit(self._unit.angstrom)
        values = []
        for atoms in self.chains:
            r, m = positions[atoms], self.masses[atoms]
            centre = m @ r / m.sum()
            values.append(np.sqrt(m @ ((r - centre) ** 2).sum(axis=1) / m.sum()))
        return float(np.mean(values))

    def save(self):
        state = self.context.getState(getPositions=True, getVelocities=True, getParameters=True)
        path = os.path.join(self.folder, STATE_FILE)
        with open(path + ".partial", "w", encoding="utf-8") as handle:
            handle.write(self._openmm.XmlSerializer.serialize(state))
        os.replace(path + ".partial", path)

    def restore(self):
        with open(os.path.join(self.folder, STATE_FILE), encoding="utf-8") as handle:
            state = self._openmm.XmlSerializer.deserialize(handle.read())
        self.context.setState(state)

    def final(self, system):
        """(the equilibrated System, velocities in Å/ps)."""
        state = self.context.getState(getPositions=True, getVelocities=True)
        angstrom = self._unit.angstrom
        positions = state.getPositions(asNumpy=True).value_in_unit(angstrom)
        box = state.getPeriodicBoxVectors(asNumpy=True).value_in_unit(angstrom)
        velocities = state.getVelocities(asNumpy=True).value_in_unit(angstrom / self._unit.picosecond)
        return system.with_coordinates(np.asarray(positions), np.asarray(box).tolist()), np.asarray(velocities)
