"""Each engine runs each protocol for a few hundred steps on a small GAFF2 cell (water, hexane, a
short polyethylene melt): the records follow the protocol's stages, the cell read back from the
engine has the density of its last record, the outputs read back, and a failing engine says why
with its own last lines."""
import os
import sys

import numpy as np
import pytest

import zolt
import zolt_equilibrate
from zolt_equilibrate.table import Table

pytest.importorskip("openmm")

CUTOFF = 7.0  # Å: the small cells are about 17 Å wide
# A few hundred steps per protocol: stages of some tens of femtoseconds, a record every 20 fs.
# The cells are relaxed once, so the runs skip our minimisation (the command's tests run it).
SHORT = dict(minimise_steps=0, nvt_time=0.1, hot_time=0.06, anneal_time=0.1, compress_scale=0.001,
             record_interval=0.02, check_interval=0.1, cutoff=CUTOFF, threads=1, progress=False)
MAX_TIME = {"liquid": 0.3, "melt": 0.3, "compress": 1.0}  # ps


@pytest.fixture(scope="module")
def cells(tmp_path_factory):
    os.environ["PATH"] = os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", "")
    os.environ["ZOLT_CACHE_DIR"] = str(tmp_path_factory.mktemp("cache"))
    water = zolt.Builder(box_size=[17.0] * 3, force_field="gaff2", charges="gasteiger", seed=5)
    water.add_molecule_smiles("WAT", 160, smiles="O")
    hexane = zolt.Builder(density=0.62, force_field="gaff2", charges="gasteiger", seed=5)
    hexane.add_molecule_smiles("HEX", 34, smiles="CCCCCC")
    melt = zolt.Builder(density=0.75, force_field="gaff2", charges="gasteiger", packing="grow", seed=5)
    melt.add_polymer("PE", 8, 10, smiles="*CC*")
    built = {}
    for name, builder in (("water", water), ("hexane", hexane), ("melt", melt)):
        builder.build()
        builder.relax(steps=200, cutoff=CUTOFF, verbose=False)
        built[name] = builder.get_system()
    return built


# engine, protocol, cell. The 21 stages of compress cost a program start each in LAMMPS and
# three in GROMACS, so compress runs in OpenMM only; its stages are NVT and NPT segments like
# every other protocol's.
RUNS = [
    ("openmm", "liquid", "water"), ("openmm", "melt", "melt"), ("openmm", "compress", "hexane"),
    ("lammps", "liquid", "hexane"), ("lammps", "melt", "water"),
    ("gromacs", "liquid", "melt"), ("gromacs", "melt", "hexane"),
]


@pytest.mark.parametrize("engine, protocol, cell", RUNS)
def test_engine_runs_protocol(cells, tmp_path, engine, protocol, cell):
    system = cells[cell]
    temperature = 450.0 if cell == "melt" else 300.0
    result = system.equilibrate(protocol=protocol, engine=engine, temperature=temperature, max_time=MAX_TIME[protocol],
                                run_dir=tmp_path / "run", **SHORT)
    stages = zolt_equilibrate.stages(protocol, zolt_equilibrate.ProtocolOptions(temperature=temperature))
    table = result.table
    assert set(np.unique(table["stage"])) == set(range(1, len(stages)))  # every MD stage ran, in order
    assert np.all(np.diff(table["stage"]) >= 0) and np.all(np.diff(table["time"]) > 0)
    assert result.simulated_time == pytest.approx(table["time"][-1])
    assert not result.converged  # far too short to judge
    assert result.platform and result.ns_per_day > 0

    # The engine's final cell comes back with its box: its density is the last record's.
    out = result.system
    assert out.n_atoms == system.n_atoms and out.force_field == "gaff2"
    assert out.get_density() == pytest.approx(table["density"][-1], rel=2e-3)
    assert np.all(np.isfinite(table["potential_energy"]))
    last = table["stage"] == len(stages) - 1
    if protocol != "compress":  # compress ends a few femtoseconds after its 1000 K stages
        assert np.mean(table["temperature"][last]) == pytest.approx(temperature, rel=0.35)
    # Bonds survive the run: no bonded pair further apart than 2 Å (a broken or unwrapped molecule).
    positions, cell_matrix = out.get_positions(), np.array(out.cell)
    for i, j, _ in out.get_bonds():
        d = positions[i] - positions[j]
        fractional = np.linalg.solve(cell_matrix.T, d)
        d = cell_matrix.T @ (fractional - np.round(fractional))
        assert np.linalg.norm(d) < 2.0

    # Outputs written and read back.
    out.to_file(str(tmp_path / "out.mol2"))
    again = zolt.System.from_file(str(tmp_path / "out.mol2"))
    np.testing.assert_allclose(again.get_positions(), positions, atol=1e-3)
    result.write_table(str(tmp_path / "series.dat"))
    read = Table.read(str(tmp_path / "series.dat"))
    for name, values in table.items():
        np.testing.assert_allclose(read.columns[name], values, rtol=1e-9, equal_nan=True)
    if engine == "openmm":
        assert result.velocities.shape == (system.n_atoms, 3)


@pytest.mark.parametrize("engine, options, message", [
    ("lammps", dict(engine_command=["lmp", "-k", "on"]), "lmp failed (exit status"),  # no KOKKOS in the build
    ("gromacs", dict(cutoff=12.0), "gmx failed (exit status"),
    ("openmm", dict(platform="NoSuchPlatform"), "no OpenMM platform could run the cell"),
])
def test_failing_engine_reports_its_own_words(cells, tmp_path, engine, options, message):
    settings = dict(SHORT, **options)
    with pytest.raises(zolt_equilibrate.EngineError) as caught:
        cells["hexane"].equilibrate(protocol="liquid", engine=engine, max_time=0.2, run_dir=tmp_path, **settings)
    text = str(caught.value)
    assert message in text
    if engine != "openmm":
        assert str(tmp_path) in text  # where the whole output is kept
        assert "ERROR" in text.upper()  # the engine's own last lines
