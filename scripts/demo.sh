#!/usr/bin/env bash
# The main job: read a bundled structure, print a summary and write it back with its cell.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
mkdir -p demo-output
.venv/bin/python - <<'PY'
import zolt
s = zolt.System.from_file("examples/ethanol.mol2")
print(f"zolt {zolt.__version__}")
print(f"read examples/ethanol.mol2: {s.n_atoms} atoms, {len(s.get_bonds())} bonds")
print("elements:", " ".join(s.get_elements()))
print("cell edges:", [round(sum(x * x for x in v) ** 0.5, 3) for v in s.cell])
print("total charge:", round(sum(s.get_charges()), 4))
s.to_file("demo-output/ethanol_out.mol2")
print("wrote demo-output/ethanol_out.mol2")
PY
