"""MOL2 text for small test systems, so tests can make a zolt.System with chosen contents."""


def mol2_text(atoms, bonds=(), name=None, crysin=None):
    """atoms: (type, x, y, z[, charge]) rows; bonds: (i, j, type) with 0-based i, j;
    name: molecule name (no MOLECULE record when None); crysin: (a, b, c, alpha, beta, gamma)."""
    lines = []
    if name is not None:
        lines += ["@<TRIPOS>MOLECULE", name, f"{len(atoms)} {len(bonds)} 0 0 0", "SMALL", "USER_CHARGES", ""]
    lines.append("@<TRIPOS>ATOM")
    for k, (atom_type, x, y, z, *charge) in enumerate(atoms):
        q = charge[0] if charge else 0.0
        lines.append(f"{k + 1} {atom_type} {x} {y} {z} {atom_type} 1 RES {q}")
    lines.append("@<TRIPOS>BOND")
    for k, (i, j, bond_type) in enumerate(bonds):
        lines.append(f"{k + 1} {i + 1} {j + 1} {bond_type}")
    if crysin is not None:
        lines += ["@<TRIPOS>CRYSIN", " ".join(str(v) for v in crysin) + " 1 1"]
    return "\n".join(lines) + "\n"


def water_box(count, spacing=3.1, edge=None, charges=(-0.8, 0.4, 0.4)):
    """`count` water molecules on a line along x, in a cube of edge `edge` (default: long enough)."""
    atoms, bonds = [], []
    for m in range(count):
        x = 1.0 + m * spacing
        o = len(atoms)
        atoms += [("O", x, 1.0, 1.0, charges[0]), ("H", x + 0.96, 1.0, 1.0, charges[1]),
                  ("H", x - 0.24, 1.93, 1.0, charges[2])]
        bonds += [(o, o + 1, "1"), (o, o + 2, "1")]
    edge = edge or count * spacing + 2.0
    return mol2_text(atoms, bonds, name="water", crysin=(edge, edge, edge, 90, 90, 90))
