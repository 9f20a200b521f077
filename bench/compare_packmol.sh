#!/usr/bin/env bash
# Packs the cells of build_bench with Packmol (same molecule counts, same density, tolerance 2.0,
# box [0, L]^3 with L from the density as zolt computes it) and prints Packmol's time beside
# zolt-build's (whole command, writing MOL2) and zolt's placement alone (from build_bench).
#   bash bench/compare_packmol.sh [BUILD_DIR [CASE...]]     (cases: water_1000 water_8000 pe20_x100 pe20_x400)
# Needs packmol on PATH and BUILD_DIR (default build/cpp) configured with -DZOLT_BUILD_APPS=ON
# -DZOLT_BUILD_BENCH=ON. PACKMOL_TIME_LIMIT (seconds, default 600) stops a Packmol run.
set -euo pipefail

build_dir=$(realpath "${1:-build/cpp}")
shift || true
selected=" ${*:-water_1000 water_8000 pe20_x100 pe20_x400} "
limit=${PACKMOL_TIME_LIMIT:-600}
zolt_build="$build_dir/zolt-build"
build_bench="$build_dir/build_bench"
for tool in "$zolt_build" "$build_bench"; do
    [[ -x $tool ]] || { echo "missing $tool (configure with -DZOLT_BUILD_APPS=ON -DZOLT_BUILD_BENCH=ON)" >&2; exit 1; }
done
command -v packmol >/dev/null || { echo "packmol is not on PATH" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

# recipe NAME SMILES DENSITY COUNT [DEGREE]: a recipe of COUNT molecules (or chains of DEGREE).
recipe() {
    local name=$1 smiles=$2 density=$3 count=$4 degree=${5:-}
    echo "system: {density: $density}"
    echo "components:"
    if [[ -z $degree ]]; then
        echo "  - {name: $name, role: molecule, input: {smiles: \"$smiles\"}, count: $count}"
    else
        echo "  - {name: $name, role: polymer, input: {smiles: \"$smiles\"}, polymer_params: {degree: $degree, n_chains: $count}}"
    fi
}

# One molecule as PDB for Packmol: built alone in a 200 Å cell (centred on the origin, so wrapped
# coordinates above 100 Å are shifted back by one cell edge).
single_molecule_pdb() {
    local name=$1 smiles=$2 degree=${3:-}
    recipe "$name" "$smiles" 1.0 1 "$degree" | sed 's/density: 1.0/density: 1.0, cell_shape: [200, 200, 200]/' > one.yaml
    "$zolt_build" -r one.yaml -o one.mol2 > /dev/null
    awk '/^@<TRIPOS>/ { section = $0; next }
         section == "@<TRIPOS>ATOM" && NF >= 6 {
             for (k = 3; k <= 5; ++k) if ($k > 100) $k -= 200
             printf "HETATM%5d %-4s MOL A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n", ++n, $2, $3, $4, $5, $2
         }
         END { print "END" }' one.mol2
}

# Cell edge in Å for a recipe, read from the MOL2 that zolt-build writes.
cell_edge() { awk '/^@<TRIPOS>CRYSIN/ { getline; print $1; exit }' "$1"; }

# zolt's placement seconds for one build_bench case.
placement_seconds() {
    "$build_bench" --benchmark_filter="BM_Build/case:$1/" --benchmark_format=json 2>/dev/null |
        python3 -c 'import json, sys; print("%.3f" % json.load(sys.stdin)["benchmarks"][0]["placement_s"])'
}

printf "%-12s %8s %9s %12s %12s %12s %18s %18s\n" case molecules edge_A packmol_s zolt_build_s placement_s packmol/zolt_build packmol/placement
run_case() {
    local label=$1 bench_case=$2 name=$3 smiles=$4 density=$5 count=$6 degree=${7:-}
    [[ $selected == *" $label "* ]] || return 0
    recipe "$name" "$smiles" "$density" "$count" "$degree" > cell.yaml
    local start ours edge
    start=$(now)
    "$zolt_build" -r cell.yaml -o cell.mol2 > zolt.log
    ours=$(seconds_since "$start")
    edge=$(cell_edge cell.mol2)
    local placement
    placement=$(placement_seconds "$bench_case")

    single_molecule_pdb "$name" "$smiles" "$degree" > molecule.pdb
    cat > pack.inp <<EOF
tolerance 2.0
filetype pdb
output packed.pdb
structure molecule.pdb
  number $count
  inside box 0. 0. 0. $edge $edge $edge
end structure
EOF
    local status=0 theirs
    start=$(now)
    timeout "$limit" packmol < pack.inp > packmol.log 2>&1 || status=$?
    theirs=$(seconds_since "$start")
    local note="" bound=""
    if [[ $status -eq 124 ]]; then
        note=" (stopped at the ${limit} s limit: the ratios are lower bounds)"
        bound=">"
    elif ! grep -q "Success!" packmol.log; then
        note=" (Packmol ended without a perfect packing, status $status)"
    fi
    awk -v l="$label" -v n="$count" -v e="$edge" -v p="$theirs" -v z="$ours" -v s="$placement" -v note="$note" -v b="$bound" 'BEGIN {
        printf "%-12s %8d %9.2f %12.3f %12.3f %12.3f %18s %18s%s\n", l, n, e, p, z, s,
               sprintf("%s%.1fx", b, p / z), sprintf("%s%.1fx", b, p / s), note }'
}

run_case water_1000 0 SOL O 1.0 1000
run_case water_8000 1 SOL O 1.0 8000
run_case pe20_x100 2 PE '*CC*' 0.85 100 20
run_case pe20_x400 3 PE '*CC*' 0.85 400 20
