"""Partial results whose arrays disagree with the rest of the dict, as a corrupt or hostile task
could return them: every merge and finish refuses them with ValueError before reading past an
array, and the coordination number of huge counts does not wrap."""
import numpy as np
import pytest

import zolt


@pytest.fixture
def chains(examples_dir):
    return examples_dir / "chains_unsorted.dump"


def _with(part, key, value):
    out = dict(part)
    out[key] = value
    return out


def _longer(array):
    return np.append(array, array[-1:])


# (partial of the chain sample, field, spoiled field, call on [sound, spoiled], message)
CASES = [
    (lambda p: zolt.end_to_end_partial(p, "not type 0", max_lag=3), "frame_index", lambda a: a[:0],
     lambda parts: zolt.end_to_end_from_partial(parts[1]),
     "End-to-end partial result does not hold together: frame_r2 has 11 values for 0 frames of frame_index"),
    (lambda p: zolt.end_to_end_partial(p, "not type 0", max_lag=3), "frame_r2", _longer, zolt.end_to_end_merge,
     "End-to-end partial result does not hold together: frame_r2 has 12 values for 11 frames of frame_index"),
    (lambda p: zolt.density_partial(p, "type 2", bins=8), "sums", _longer, zolt.density_merge,
     "Density partial result does not hold together: sums has 9 values for 8 bins of settings"),
    (lambda p: zolt.density_partial(p, "type 2", bins=8), "sums", lambda a: a[:2],
     lambda parts: zolt.density_from_partial(parts[1]),
     "Density partial result does not hold together: sums has 2 values for 8 bins of settings"),
    (lambda p: zolt.bond_acf_partial(p, "not type 0", max_lag=3), "p2_sums", lambda a: a[:1], zolt.bond_acf_merge,
     "Bond autocorrelation partial result does not hold together: p2_sums has 1 value for 4 lags of p1_sums"),
    (lambda p: zolt.persistence_partial(p, "not type 0"), "counts", lambda a: a[:1], zolt.persistence_merge,
     "Persistence-length partial result does not hold together: counts has 1 value for 9 separations of cos_sums"),
    (lambda p: zolt.persistence_partial(p, "not type 0"), "counts", lambda a: a[:1],
     lambda parts: zolt.persistence_from_partial(parts[1]),
     "Persistence-length partial result does not hold together: counts has 1 value for 9 separations of cos_sums"),
]


@pytest.mark.parametrize("make, key, spoil, call, message", CASES)
def test_partials_that_do_not_hold_together_are_refused(chains, make, key, spoil, call, message):
    sound = make(chains)
    with pytest.raises(ValueError) as info:
        call([sound, _with(sound, key, spoil(sound[key]))])
    assert str(info.value) == message


def test_coordination_number_of_huge_counts_does_not_wrap(chains):
    part = zolt.rdf_partial(chains, "type 1 with type 2", 4.0, 8)
    counts = part["counts"].copy()
    counts[0] = 2**64 - 1
    r, g, n = zolt.rdf_from_partial(_with(part, "counts", counts), coordination=True)
    centres = part["size_a"] * part["frames"]
    assert n[0] == pytest.approx(2.0**64 / centres)
    assert np.all(np.diff(n) >= 0)
