"""The protocol runner of zolt_equilibrate with a scripted engine whose density follows a known
curve: it stops once the density has converged, honours the time limit, and a stopped run
continues from its checkpoint to the very records an uninterrupted run gives."""
import json

import numpy as np
import pytest

import zolt
import zolt_equilibrate
from zolt_equilibrate import runner

PLATEAU, DEPTH, TAU, NOISE = 0.80, 0.10, 4.0, 0.002  # g/cm³, g/cm³, ps, g/cm³


class ScriptedEngine:
    """Density rises as PLATEAU - DEPTH exp(-t / TAU) plus white noise drawn from the record's
    step number, so records do not depend on how the run was cut into segments."""

    name, platform, time_step = "scripted", "test", 2.0
    interrupt_at = None  # segment number that raises KeyboardInterrupt

    def __init__(self, system, folder, settings):
        self.state = folder + "/scripted_state.json"
        self.step, self.saved = 0, 0
        self.system = system

    def run(self, segment, number):
        if number == ScriptedEngine.interrupt_at:
            raise KeyboardInterrupt
        steps = self.step + segment.record_every * np.arange(1, segment.steps // segment.record_every + 1)
        t = steps * self.time_step / 1000.0
        noise = np.array([np.random.default_rng(int(s)).normal(0.0, NOISE) for s in steps])
        density = PLATEAU - DEPTH * np.exp(-t / TAU) + noise
        self.pending = self.step + segment.steps
        ones = np.ones(len(t))
        return {"time": t - self.step * self.time_step / 1000.0, "temperature": segment.temperature * ones,
                "density": density, "potential_energy": -density * 1000.0, "volume": 1.0 / density,
                "a": ones, "b": ones, "c": ones, "rg": np.nan * ones}

    def save(self):
        self.step = self.pending
        with open(self.state, "w") as handle:
            json.dump(self.step, handle)

    def restore(self):
        with open(self.state) as handle:
            self.step = json.load(handle)

    def final(self, system):
        return system, None


@pytest.fixture
def scripted(monkeypatch, examples_dir):
    monkeypatch.setattr(runner, "_engine_class", lambda name: ScriptedEngine)
    monkeypatch.setattr(ScriptedEngine, "interrupt_at", None)
    return zolt.System.from_file(str(examples_dir / "ethanol.mol2"))


OPTIONS = dict(protocol="liquid", minimise_steps=0, nvt_time=2.0, record_interval=0.1, check_interval=5.0,
               progress=False)


def test_stops_once_the_density_has_converged(scripted, tmp_path):
    lines = []
    result = zolt_equilibrate.equilibrate(scripted, run_dir=tmp_path, max_time=500.0,
                                          **dict(OPTIONS, progress=lines.append))
    assert result.converged
    # The relaxation has fallen below the noise after TAU ln(DEPTH / NOISE) = 15.6 ps; the run
    # needs a window of stationary samples at least as long as what precedes it, so it stops
    # within a few checks of 2 x 15.6 ps, far before the limit.
    assert 25.0 <= result.simulated_time <= 60.0
    assert abs(result.density - PLATEAU) < 4 * result.density_error
    assert result.density_error == pytest.approx(NOISE / np.sqrt(result.judgement.effective_samples), rel=0.3)
    t, stage = result.table["time"], result.table["stage"]
    assert np.all(np.diff(t) > 0) and t[-1] == pytest.approx(result.simulated_time)
    assert list(np.unique(stage)) == [1, 2] and np.all(np.diff(stage) >= 0)
    assert t[stage == 1][-1] == pytest.approx(2.0)  # the NVT stage's 2 ps
    assert result.means["potential_energy"] == pytest.approx(-1000.0 * result.density, rel=1e-12)
    assert any("ns/day" in line and "density" in line for line in lines)
    assert "converged" in lines[-1]
    assert repr(result).startswith("<EquilibrationResult liquid in openmm: density 0.")


def test_time_limit_ends_an_unconverged_run(scripted, tmp_path):
    result = zolt_equilibrate.equilibrate(scripted, run_dir=tmp_path, max_time=9.0, **OPTIONS)
    assert not result.converged
    assert result.simulated_time == pytest.approx(9.0)
    assert len(result.table["time"]) == 90


def test_stopped_run_continues_to_the_uninterrupted_records(scripted, tmp_path):
    whole = zolt_equilibrate.equilibrate(scripted, run_dir=tmp_path / "whole", max_time=40.0, **OPTIONS)

    ScriptedEngine.interrupt_at = 4
    with pytest.raises(KeyboardInterrupt):
        zolt_equilibrate.equilibrate(scripted, run_dir=tmp_path / "cut", max_time=40.0, **OPTIONS)
    saved = json.loads((tmp_path / "cut" / "checkpoint.json").read_text())
    assert saved["progress"]["segments"] == 3  # NVT (2 ps) and two production segments of 5 ps
    assert saved["progress"]["md_time"] == pytest.approx(12.0)

    ScriptedEngine.interrupt_at = None
    lines = []
    continued = zolt_equilibrate.equilibrate(scripted, run_dir=tmp_path / "cut", max_time=40.0,
                                             **dict(OPTIONS, progress=lines.append))
    assert "continuing from the checkpoint" in lines[0] and "12 ps" in lines[0]
    for name in whole.table:
        np.testing.assert_array_equal(continued.table[name], whole.table[name])
    assert continued.density == whole.density and continued.converged == whole.converged

    with pytest.raises(ValueError, match=r"other settings \(nvt_time\)"):
        zolt_equilibrate.equilibrate(scripted, run_dir=tmp_path / "cut", **dict(OPTIONS, nvt_time=3.0))


@pytest.mark.parametrize("options, error, message", [
    (dict(protocol="anneal"), ValueError, "unknown protocol 'anneal' (expected liquid, melt or compress)"),
    (dict(engine="namd"), ValueError, "unknown engine 'namd' (expected openmm, lammps or gromacs)"),
    (dict(temperature=-5.0), ValueError, "temperature must be a positive number (got -5.0)"),
    (dict(check_interval=0.01), ValueError, "check_interval (0.01 ps) is shorter than record_interval (1 ps)"),
    (dict(nvt_tim=3.0), TypeError, "unknown option: nvt_tim"),
])
def test_bad_settings_fail_before_anything_runs(examples_dir, tmp_path, options, error, message):
    system = zolt.System.from_file(str(examples_dir / "ethanol.mol2"))
    with pytest.raises(error) as caught:
        zolt_equilibrate.equilibrate(system, run_dir=tmp_path, progress=False, **options)
    assert message in str(caught.value)
    assert not any(tmp_path.iterdir())


def test_protocol_tables():
    o = zolt_equilibrate.ProtocolOptions(temperature=450.0, pressure=1.0)
    melt = zolt_equilibrate.stages("melt", o)
    assert [s.ensemble for s in melt] == ["minimise", "nvt", "npt", "npt"]
    assert (melt[1].temperature, melt[2].temperature, melt[2].end_temperature) == (600.0, 600.0, 450.0)
    compress = zolt_equilibrate.stages("compress", o)
    assert len(compress) == 22  # our minimisation and the 21 steps
    npt = [s for s in compress if s.ensemble == "npt"]
    # 0.02, 0.6, 1, 0.5, 0.1 and 0.01 of 50,000 bar, then the target pressure.
    bar = [s.pressure * 1.01325 for s in npt[:-1]]
    assert bar == pytest.approx([1000.0, 30000.0, 50000.0, 25000.0, 5000.0, 500.0])
    assert npt[-1].pressure == 1.0 and npt[-1].length is None
    assert sum(s.length for s in compress[1:-1]) == 760.0  # the 21 steps but the final 800 ps
    assert {s.temperature for s in compress[1:]} == {1000.0, 450.0}
