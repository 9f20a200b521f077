# Builds the OpenMM objects of a cell from its force-field terms (System.get_force_field_terms).
# Run by the zolt module with these names set in its locals beforehand:
#   terms        the dict of System.get_force_field_terms at the cutoff below
#   nonbonded    "pme" or "exact"
#   cutoff       non-bonded cutoff, Å
#   rigid_water  True: the bonds and angles inside water become constraints
# It leaves an OpenMMCell(topology, system, positions) in `result`.
# Force groups: 0 bonds, 1 angles, 2 torsions, 3 impropers and out-of-plane restraints,
# 4 Lennard-Jones (with pme: the whole NonbondedForce), 5 Coulomb.


def _openmm_cell(terms, nonbonded, cutoff, rigid_water):
    try:
        import openmm
        from openmm import app, unit
        from openmm.app.internal.unitcell import reducePeriodicBoxVectors
    except ImportError:
        raise ImportError("System.to_openmm needs OpenMM: pip install openmm "
                          "(or pip install 'zolt[openmm]')") from None
    import collections
    import math

    import numpy as np

    kj = 4.184  # kJ per kcal
    nm = 0.1  # nm per Å
    bond_group, angle_group, torsion_group, out_of_plane_group, vdw_group, coulomb_group = range(6)

    n = len(terms["masses"])
    box = np.asarray(terms["box"]) * nm
    widths = [abs(np.linalg.det(box)) / np.linalg.norm(np.cross(box[(k + 1) % 3], box[(k + 2) % 3])) for k in range(3)]
    if 2.0 * cutoff * nm > min(widths):
        raise ValueError(f"cutoff {cutoff} Å is more than half the narrowest width of the cell "
                         f"({min(widths) / nm:.4g} Å); give a smaller cutoff")
    vectors = reducePeriodicBoxVectors([openmm.Vec3(*row) for row in box] * unit.nanometer)

    # One chain and one residue per molecule; atoms named by element and count in the residue.
    topology = app.Topology()
    residues, counts, atoms = {}, {}, []
    for index, (symbol, molecule) in enumerate(zip(terms["elements"], terms["molecules"])):
        if molecule not in residues:
            chain = topology.addChain(str(len(residues) + 1))
            residues[molecule] = topology.addResidue(terms["residue_names"][index] or "MOL", chain)
        key = (molecule, symbol)
        counts[key] = counts.get(key, 0) + 1
        atoms.append(topology.addAtom(f"{symbol}{counts[key]}", app.Element.getBySymbol(symbol), residues[molecule]))
    pairs, kinds = terms["special_pairs"], terms["special_pair_kind"]
    for i, j in pairs[kinds == 1]:
        topology.addBond(atoms[i], atoms[j])
    topology.setPeriodicBoxVectors(vectors)

    system = openmm.System()
    system.setDefaultPeriodicBoxVectors(*vectors)
    for mass in terms["masses"]:
        system.addParticle(mass)

    def add(force, group):
        force.setForceGroup(group)
        system.addForce(force)
        return force

    # Terms wholly inside a rigid molecule give way to constraints.
    rigid_of = {}
    if rigid_water:
        for number, molecule in enumerate(terms["rigid_molecules"]):
            rigid_of.update({atom: number for atom in molecule})

    def rigid(row):
        number = rigid_of.get(row[0])
        return number is not None and all(rigid_of.get(atom) == number for atom in row)

    # Ours: k (r - r0)^2 and k (theta - theta0)^2; OpenMM's harmonic forms carry a factor 1/2.
    bonds = add(openmm.HarmonicBondForce(), bond_group)
    for (i, j), k, r0 in zip(terms["bonds"], terms["bond_k"], terms["bond_r0"]):
        if rigid((i, j)):
            system.addConstraint(int(i), int(j), r0 * nm)
        else:
            bonds.addBond(int(i), int(j), r0 * nm, 2.0 * k * kj / nm**2)
    angles = add(openmm.HarmonicAngleForce(), angle_group)
    for (i, j, l), k, theta0 in zip(terms["harmonic_angles"], terms["harmonic_angle_k"], terms["harmonic_angle_theta0"]):
        if not rigid((i, j, l)):
            angles.addAngle(int(i), int(j), int(l), math.radians(theta0), 2.0 * k * kj)
    # k (c0 + c1 cos theta + c2 cos 2 theta), a linear centre's k (1 + cos theta) as c0 = c1 = 1,
    # c2 = 0; cos theta from the bond vectors, whose gradient stays exact at a straight angle.
    fourier = add(openmm.CustomCompoundBondForce(3, "k*(c0 + c1*c + c2*(2*c^2 - 1));"
                                                    "c = (ax*bx + ay*by + az*bz)/sqrt((ax^2 + ay^2 + az^2)*(bx^2 + by^2 + bz^2));"
                                                    "ax = x1 - x2; ay = y1 - y2; az = z1 - z2; bx = x3 - x2; by = y3 - y2; bz = z3 - z2"),
                  angle_group)
    for name in ("k", "c0", "c1", "c2"):
        fourier.addPerBondParameter(name)
    for row, linear, k, c0, c1, c2 in zip(terms["fourier_angles"], terms["fourier_angle_linear"], terms["fourier_angle_k"],
                                          terms["fourier_angle_c0"], terms["fourier_angle_c1"], terms["fourier_angle_c2"]):
        c = (1.0, 1.0, 0.0) if linear else (c0, c1, c2)
        fourier.addBond(list(map(int, row)), [k * kj, *c])

    def cosines(name, group):
        force = add(openmm.PeriodicTorsionForce(), group)
        for row, k, periodicity, phase in zip(terms[name + "s"], terms[name + "_k"], terms[name + "_n"],
                                              terms[name + "_phase"]):
            force.addTorsion(*map(int, row), int(periodicity), math.radians(phase), k * kj)

    cosines("torsion", torsion_group)
    cosines("improper", out_of_plane_group)
    # k h^2, h the distance of the centre (atom 1) from the plane of atoms 2, 3, 4.
    plane = add(openmm.CustomCompoundBondForce(4, "k*h^2; h = (wx*(x2 - x1) + wy*(y2 - y1) + wz*(z2 - z1))/sqrt(wx^2 + wy^2 + wz^2);"
                                                  "wx = sy*tz - sz*ty; wy = sz*tx - sx*tz; wz = sx*ty - sy*tx;"
                                                  "sx = x3 - x2; sy = y3 - y2; sz = z3 - z2; tx = x4 - x2; ty = y4 - y2; tz = z4 - z2"),
                out_of_plane_group)
    plane.addPerBondParameter("k")
    for row, k in zip(terms["plane_restraints"], terms["plane_restraint_k"]):
        plane.addBond(list(map(int, row)), [k * kj / nm**2])

    charges = np.asarray(terms["charges"])
    types = np.asarray(terms["atom_types"])
    sigma = np.asarray(terms["lj_sigma"]) * nm
    epsilon = np.asarray(terms["lj_epsilon"]) * kj
    factor = terms["coulomb_factor"]
    rc = cutoff * nm
    scales = {2: (terms["lj_13"], terms["coulomb_13"]), 3: (terms["lj_14"], terms["coulomb_14"])}
    taper = terms["taper_start"]
    if nonbonded == "pme":
        force = add(openmm.NonbondedForce(), vdw_group)
        force.setNonbondedMethod(openmm.NonbondedForce.PME)
        force.setCutoffDistance(rc)
        force.setUseDispersionCorrection(False)
        if taper < 1.0:
            force.setUseSwitchingFunction(True)
            force.setSwitchingDistance(taper * rc)
        for q, t in zip(charges, types):
            force.addParticle(q * math.sqrt(factor), sigma[t, t], epsilon[t, t])
        for (i, j), kind in zip(pairs, kinds):
            lj, coulomb = scales.get(int(kind), (0.0, 0.0))
            ti, tj = types[i], types[j]
            force.addException(int(i), int(j), factor * coulomb * charges[i] * charges[j], sigma[ti, tj],
                               lj * epsilon[ti, tj])
    else:
        # Lennard-Jones 12-6 as A r^-12 - B r^-6 by type pair; the taper is OpenMM's switch
        # 1 - 10 v^3 + 15 v^4 - 6 v^5, the one of our evaluation.
        table_a = 4.0 * epsilon * sigma**12
        table_b = 4.0 * epsilon * sigma**6
        lj_energy, lj_terms = "(a*ir6 - b)*ir6", "; ir6 = 1/r^6"
        switch = "1" if taper >= 1.0 else (f"select(step(r - {taper * rc!r}), 1 - 10*v^3 + 15*v^4 - 6*v^5, 1);"
                                           f"v = (r - {taper * rc!r})/{(1.0 - taper) * rc!r}")
        coulomb_energy = (f"erfc({terms['coulomb_alpha'] / nm!r}*r)/r - {terms['coulomb_shift_energy'] / nm!r}"
                          f" + {terms['coulomb_shift_force'] / nm**2!r}*(r - {rc!r})")
        coulomb_constant = terms["coulomb_constant"] * kj * nm * factor
        vdw = add(openmm.CustomNonbondedForce(lj_energy + lj_terms + "; a = table_a(type1, type2); b = table_b(type1, type2)"),
                  vdw_group)
        count = len(sigma)
        vdw.addTabulatedFunction("table_a", openmm.Discrete2DFunction(count, count, table_a.T.ravel().tolist()))
        vdw.addTabulatedFunction("table_b", openmm.Discrete2DFunction(count, count, table_b.T.ravel().tolist()))
        vdw.addPerParticleParameter("type")
        coulomb = add(openmm.CustomNonbondedForce(f"{coulomb_constant!r}*charge1*charge2*({coulomb_energy})"),
                      coulomb_group)
        coulomb.addPerParticleParameter("charge")
        for force in (vdw, coulomb):
            force.setNonbondedMethod(openmm.CustomNonbondedForce.CutoffPeriodic)
            force.setCutoffDistance(rc)
            force.setUseLongRangeCorrection(False)
        if taper < 1.0:
            vdw.setUseSwitchingFunction(True)
            vdw.setSwitchingDistance(taper * rc)
        for q, t in zip(charges, types):
            vdw.addParticle([float(t)])
            coulomb.addParticle([float(q)])
        # 1-3 and 1-4 pairs, scaled, within the cutoff.
        vdw_pairs = add(openmm.CustomBondForce(f"step({rc!r} - r)*{lj_energy}*switch{lj_terms}; switch = {switch}"), vdw_group)
        vdw_pairs.addPerBondParameter("a")
        vdw_pairs.addPerBondParameter("b")
        coulomb_pairs = add(openmm.CustomBondForce(f"step({rc!r} - r)*qq*({coulomb_energy})"), coulomb_group)
        coulomb_pairs.addPerBondParameter("qq")
        for (i, j), kind in zip(pairs, kinds):
            i, j = int(i), int(j)
            vdw.addExclusion(i, j)
            coulomb.addExclusion(i, j)
            lj, scale = scales.get(int(kind), (0.0, 0.0))
            if lj != 0.0:
                vdw_pairs.addBond(i, j, [lj * table_a[types[i], types[j]], lj * table_b[types[i], types[j]]])
            if scale != 0.0 and charges[i] * charges[j] != 0.0:
                coulomb_pairs.addBond(i, j, [scale * coulomb_constant * charges[i] * charges[j]])
        for force in (vdw_pairs, coulomb_pairs):
            force.setUsesPeriodicBoundaryConditions(True)

    positions = [openmm.Vec3(*row) for row in np.asarray(terms["positions"]) * nm] * unit.nanometer
    cell_type = collections.namedtuple("OpenMMCell", ["topology", "system", "positions"])
    return cell_type(topology, system, positions)


result = _openmm_cell(locals()["terms"], locals()["nonbonded"], locals()["cutoff"], locals()["rigid_water"])
