"""Judging from a recorded series whether a run has reached equilibrium.

The start of the stationary part is the start that leaves the most effectively uncorrelated
samples after it (J. D. Chodera, J. Chem. Theory Comput. 12, 1799-1805 (2016)): for every
candidate start t0 the statistical inefficiency g of the rest of the series is computed, and the
start maximising (N - t0) / g wins. The statistical inefficiency is 1 + 2 sum_t (1 - t/N) C(t),
C the normalised autocorrelation, summed until C first drops to zero after a few lags (the
estimator of pymbar's timeseries module).

A run has converged when the stationary part (the production window) holds at least
`min_samples` effective samples, covers at least half of the record, and the density's linear
drift over it is below `threshold` of its mean.
"""
from dataclasses import dataclass

import numpy as np

__all__ = ["statistical_inefficiency", "detect_equilibration", "Judgement", "judge"]

MIN_LAGS = 3  # lags always summed before a negative correlation ends the sum
CANDIDATE_STARTS = 200  # at most this many starts are tried, evenly spaced


def _autocorrelation(x):
    """Normalised autocorrelation C(t), t = 0 .. N-1, of the fluctuations of x (averaged over N - t pairs)."""
    n = len(x)
    dx = x - x.mean()
    size = 1 << (2 * n - 1).bit_length()
    spectrum = np.fft.rfft(dx, size)
    sums = np.fft.irfft(spectrum * np.conj(spectrum), size)[:n]
    variance = sums[0] / n
    return sums / (n - np.arange(n)) / variance


def statistical_inefficiency(x):
    """g >= 1: how many correlated samples of `x` are worth one independent sample."""
    x = np.asarray(x, dtype=float)
    n = len(x)
    if n < 2 or np.ptp(x) == 0.0:
        return 1.0
    c = _autocorrelation(x)
    g = 1.0
    for t in range(1, n - 1):
        if c[t] <= 0.0 and t > MIN_LAGS:
            break
        g += 2.0 * c[t] * (1.0 - t / n)
    return max(g, 1.0)


def detect_equilibration(x):
    """(t0, g, n_eff): the start of the stationary part of `x`, the statistical inefficiency of
    x[t0:] and its number of effective samples (N - t0) / g."""
    x = np.asarray(x, dtype=float)
    n = len(x)
    if n < 3:
        return 0, 1.0, float(n)
    step = max(1, (n - 2) // CANDIDATE_STARTS)
    best = (0, 1.0, -1.0)
    for t0 in range(0, n - 2, step):
        g = statistical_inefficiency(x[t0:])
        n_eff = (n - t0) / g
        if n_eff > best[2]:
            best = (t0, g, n_eff)
    return best


@dataclass
class Judgement:
    start: int  # index of the first sample of the production window
    start_time: float  # its time
    mean: float
    error: float  # statistical error of the mean: sqrt(g var / N)
    std: float  # standard deviation of the samples
    inefficiency: float
    effective_samples: float
    drift: float  # relative change of the linear fit over the window
    converged: bool
    reason: str  # why not, when not

    def summary(self):
        state = "converged" if self.converged else f"not converged ({self.reason})"
        return (f"{state}: stationary from {self.start_time:g} ps, {self.effective_samples:.1f} effective samples, "
                f"drift {100 * self.drift:.2f} %")


def judge(times, values, threshold=0.005, min_samples=20.0, min_fraction=0.5):
    """The Judgement of the series `values` recorded at `times` (see the module's text)."""
    times = np.asarray(times, dtype=float)
    values = np.asarray(values, dtype=float)
    n = len(values)
    if n < 3:
        mean = float(values.mean()) if n else float("nan")
        return Judgement(0, float(times[0]) if n else 0.0, mean, float("inf"), 0.0, 1.0, float(n), float("inf"),
                         False, "fewer than 3 samples")
    t0, g, n_eff = detect_equilibration(values)
    window, at = values[t0:], times[t0:]
    mean = float(window.mean())
    std = float(window.std())
    error = float(np.sqrt(g * window.var() / len(window)))
    slope = np.polyfit(at, window, 1)[0] if len(window) > 1 and np.ptp(at) > 0 else 0.0
    drift = float(abs(slope) * (at[-1] - at[0]) / abs(mean)) if mean != 0.0 else float("inf")
    reason = ""
    if n_eff < min_samples:
        reason = f"{n_eff:.1f} effective samples, fewer than {min_samples:g}"
    elif (n - t0) < min_fraction * n:
        reason = f"the stationary part is {100 * (n - t0) / n:.0f} % of the record, less than {100 * min_fraction:.0f} %"
    elif drift >= threshold:
        reason = f"drift {100 * drift:.2f} % over the window, not below {100 * threshold:.2f} %"
    return Judgement(t0, float(times[t0]), mean, error, std, g, n_eff, drift, not reason, reason)
