"""The convergence judgement of zolt_equilibrate on synthetic series whose answers are known
beforehand: the statistical inefficiency of an AR(1) process, the start of a plateau after a
relaxation, drifting and too short series."""
import numpy as np
import pytest

from zolt_equilibrate import detect_equilibration, judge, statistical_inefficiency


def ar1(phi, sigma, n, rng):
    """x_t = phi x_(t-1) + e_t with stationary standard deviation `sigma`, started stationary."""
    e = rng.normal(0.0, sigma * np.sqrt(1.0 - phi**2), n)
    x = np.empty(n)
    x[0] = rng.normal(0.0, sigma)
    for t in range(1, n):
        x[t] = phi * x[t - 1] + e[t]
    return x


@pytest.mark.parametrize("phi", [0.0, 0.5, 0.8])
def test_statistical_inefficiency_of_ar1_is_analytic(phi):
    # C(t) = phi^t, so g = 1 + 2 sum phi^t = (1 + phi) / (1 - phi): 1, 3 and 9.
    x = ar1(phi, 1.0, 200_000, np.random.default_rng(7))
    assert statistical_inefficiency(x) == pytest.approx((1 + phi) / (1 - phi), rel=0.08)


def test_constant_and_tiny_series():
    assert statistical_inefficiency(np.full(50, 0.8)) == 1.0
    assert detect_equilibration([1.0, 2.0]) == (0, 1.0, 2.0)
    verdict = judge([0.0, 1.0], [0.8, 0.81])
    assert not verdict.converged and verdict.reason == "fewer than 3 samples"


def test_plateau_start_after_a_ramp_is_found_within_the_noise():
    # A linear relaxation from mu + A down to mu over the first t_s samples, then a plateau with
    # white noise sigma. The ramp's last sigma / slope = sigma t_s / A = 25 samples lie within
    # one sigma of the plateau, so no detector can place the start more sharply than that; allow
    # twice as much (and the spacing of the candidate starts, (N - 2) // 200 = 9 samples).
    rng = np.random.default_rng(11)
    n, t_s, mu, amplitude, sigma = 2000, 500, 0.80, 0.04, 0.002
    clean = mu + amplitude * np.clip(1.0 - np.arange(n) / t_s, 0.0, None)
    x = clean + rng.normal(0.0, sigma, n)
    t0, g, n_eff = detect_equilibration(x)
    assert abs(t0 - t_s) <= 2 * sigma * t_s / amplitude + 9
    assert g == pytest.approx(1.0, abs=0.3)  # white noise after the start
    assert n_eff == pytest.approx(n - t0, rel=0.3)

    times = 0.5 * np.arange(n)  # ps
    verdict = judge(times, x)
    assert verdict.converged, verdict.reason
    assert verdict.start_time == times[t0]
    # The error of the mean of ~1500 independent samples: sigma / sqrt(1500) = 5.2e-5.
    assert verdict.error == pytest.approx(sigma / np.sqrt(n - t_s), rel=0.25)
    assert abs(verdict.mean - mu) < 4 * verdict.error


def test_correlated_plateau_error_counts_the_correlation():
    # AR(1) noise with phi = 0.9 (g = 19) around a constant: the error is sigma sqrt(g / N).
    n, sigma = 20_000, 0.003
    x = 0.9 + ar1(0.9, sigma, n, np.random.default_rng(5))
    verdict = judge(np.arange(n), x, min_samples=20)
    assert verdict.start < n // 10
    assert verdict.inefficiency == pytest.approx(19.0, rel=0.2)
    assert verdict.error == pytest.approx(sigma * np.sqrt(19.0 / (n - verdict.start)), rel=0.2)
    assert verdict.converged


@pytest.mark.parametrize("case, reason", [
    ("drift", "of the record"),  # 5 % rise, noise 0.2 %: only its last few samples look stationary
    ("slow_drift", "drift"),  # 1.5 % rise hidden in noise of 1 %: stationary-looking, but drifting
    ("late_plateau", "of the record"),  # relaxing for 80 % of the record
    ("few_samples", "effective samples"),  # strongly correlated and short
])
def test_unfinished_series_are_not_converged(case, reason):
    rng = np.random.default_rng(3)
    n = 1000
    t = np.arange(n, dtype=float)
    if case == "drift":
        x = 0.75 * (1.0 + 0.05 * t / n) + rng.normal(0.0, 0.0015, n)
    elif case == "slow_drift":
        x = 0.75 * (1.0 + 0.015 * t / n) + rng.normal(0.0, 0.0075, n)
    elif case == "late_plateau":
        x = 0.8 + 0.05 * np.clip(1.0 - t / 800, 0.0, None) + rng.normal(0.0, 0.001, n)
    else:
        x = 0.8 + ar1(0.995, 0.01, 300, rng)
        t = t[:300]
    verdict = judge(t, x)
    assert not verdict.converged
    assert reason in verdict.reason
