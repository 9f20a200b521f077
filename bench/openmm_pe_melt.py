"""OpenMM on the GAFF2 polyethylene melt of examples/: the time from recipe to the first MD step,
CPU ns/day (Langevin NVT, PME, 1 fs) and the energy drift of an NVE run.

    python bench/openmm_pe_melt.py [--recipe examples/gaff2_polyethylene_melt.yaml]
                                   [--speed-steps 2000] [--nve-ps 10] [--threads 2]

Needs AmberTools and OpenMM (pip install "zolt[amber,openmm]"); the first run types the chain
with antechamber, later runs read the typing cache (both are reported)."""
import argparse
import os
import time

import numpy as np
import openmm
from openmm import app, unit

import zolt

KCAL = unit.kilocalorie_per_mole


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--recipe", default="examples/gaff2_polyethylene_melt.yaml")
    parser.add_argument("--temperature", type=float, default=450.0)
    parser.add_argument("--relax-steps", type=int, default=300,
                        help="steps of our relaxation; 0: OpenMM's minimiser instead (--minimize-steps)")
    parser.add_argument("--minimize-steps", type=int, default=200)
    parser.add_argument("--speed-steps", type=int, default=2000)
    parser.add_argument("--nve-ps", type=float, default=10.0)
    parser.add_argument("--threads", default="2")
    args = parser.parse_args()
    platform = openmm.Platform.getPlatformByName("CPU")
    properties = {"Threads": args.threads}
    temperature = args.temperature * unit.kelvin
    print(f"load average {os.getloadavg()}")

    start = time.perf_counter()
    cell = zolt.build_system(args.recipe)
    built = time.perf_counter()
    if args.relax_steps:
        cell.relax(steps=args.relax_steps, verbose=False)
    relaxed = time.perf_counter()
    topology, system, positions = cell.to_openmm()
    exported = time.perf_counter()
    integrator = openmm.LangevinMiddleIntegrator(temperature, 1 / unit.picosecond, 1 * unit.femtosecond)
    simulation = app.Simulation(topology, system, integrator, platform, properties)
    simulation.context.setPositions(positions)
    if not args.relax_steps:
        simulation.minimizeEnergy(maxIterations=args.minimize_steps)
    simulation.context.setVelocitiesToTemperature(temperature, 1)
    simulation.step(1)
    first = time.perf_counter()
    print(f"atoms {system.getNumParticles()}")
    minimiser = (f"our relaxation ({args.relax_steps} steps)" if args.relax_steps else
                 f"OpenMM's minimiser (at most {args.minimize_steps} iterations, in the next figure)")
    print(f"recipe to first MD step {first - start:.2f} s: build {built - start:.2f} s, {minimiser} "
          f"{relaxed - built:.2f} s, to_openmm {exported - relaxed:.2f} s, context and first step {first - exported:.2f} s")

    simulation.step(200)  # warm-up
    cpu0, wall0 = time.process_time(), time.perf_counter()
    simulation.step(args.speed_steps)
    cpu, wall = time.process_time() - cpu0, time.perf_counter() - wall0
    ns = args.speed_steps * 1e-6
    print(f"Langevin NVT, PME 10 A, 1 fs, {args.threads} threads: {ns / wall * 86400:.3f} ns/day wall "
          f"({wall / args.speed_steps * 1e3:.2f} ms/step; CPU {cpu / args.speed_steps * 1e3:.2f} ms/step)")

    state = simulation.context.getState(getEnergy=True)
    dof = 3 * system.getNumParticles() - system.getNumConstraints() - 3
    kinetic = state.getKineticEnergy().value_in_unit(unit.kilojoule_per_mole)
    print(f"after {args.speed_steps + 201} steps: {2 * kinetic / (dof * 0.00831446261815324):.1f} K, "
          f"potential {state.getPotentialEnergy().value_in_unit(KCAL):.1f} kcal/mol")
    if args.nve_ps > 0:
        nve_drift(simulation, topology, system, platform, properties, args.nve_ps)
    print(f"load average {os.getloadavg()}")


def nve_drift(simulation, topology, system, platform, properties, picoseconds):
    """NVE from the state of `simulation`: the slope of the total energy against time, per atom."""
    state = simulation.context.getState(getPositions=True, getVelocities=True)
    nve = app.Simulation(topology, system, openmm.VerletIntegrator(1 * unit.femtosecond), platform, properties)
    nve.context.setPositions(state.getPositions())
    nve.context.setVelocities(state.getVelocities())
    steps, every = int(round(picoseconds * 1000)), 100
    times, energies = [], []
    for k in range(steps // every + 1):
        if k:
            nve.step(every)
        s = nve.context.getState(getEnergy=True)
        times.append(k * every * 1e-6)  # ns
        energies.append((s.getPotentialEnergy() + s.getKineticEnergy()).value_in_unit(KCAL))
    slope = np.polyfit(times, energies, 1)[0]
    n = system.getNumParticles()
    print(f"NVE {picoseconds} ps, 1 fs: drift {slope / n:.4f} kcal/mol per atom per ns "
          f"(end minus start {(energies[-1] - energies[0]) / n / times[-1]:.4f}; "
          f"fluctuation {np.std(energies) / n:.5f} kcal/mol per atom)")


if __name__ == "__main__":
    main()
