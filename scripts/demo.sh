#!/usr/bin/env bash
# The main job: grow a polyethylene melt inside its cell from a bundled recipe, relax it, write
# it as MOL2, then analyse a bundled LAMMPS trajectory (RDF and MSD). Output lands in demo-output/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
export PATH="$PWD/.venv/bin:$PATH"
mkdir -p demo-output

zolt-build -r examples/polyethylene_melt.yaml -o demo-output/pe_melt.mol2 --relax
echo
zolt-analyze rdf examples/lj_binary.dump -q "type 1 with type 2" -o demo-output/rdf_1_2.dat
zolt-analyze msd examples/lj_binary.dump -q "type 1" -o demo-output/msd_type1.dat
echo
.venv/bin/python - <<'PY'
import numpy as np
import zolt

cell = zolt.System.from_file("demo-output/pe_melt.mol2")
print(f"Read back {cell.n_atoms} atoms; density {cell.get_density():.3f} g/cm^3")
r, g = np.loadtxt("demo-output/rdf_1_2.dat", unpack=True, usecols=(0, 1))  # r, g(r), n(r)
print(f"RDF type 1-type 2: first peak g = {g.max():.2f} at r = {r[g.argmax()]:.2f} A")
PY
