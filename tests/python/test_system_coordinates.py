"""System.with_coordinates and System.with_frame: a copy with new positions and cell, the original
untouched, the topology kept; bad input refused with the reason."""
import numpy as np
import pytest

import zolt


@pytest.fixture
def ethanol(examples_dir):
    return zolt.System.from_file(str(examples_dir / "ethanol.mol2"))


def test_with_coordinates_copies_and_replaces(ethanol):
    before = ethanol.get_positions()
    shifted = before + np.array([1.0, -2.0, 0.5])
    cell = [[15.0, 0.0, 0.0], [1.0, 14.0, 0.0], [0.0, 0.0, 13.0]]
    copy = ethanol.with_coordinates(shifted, cell)
    np.testing.assert_array_equal(copy.get_positions(), shifted)
    assert copy.cell == cell
    assert copy.get_volume() == pytest.approx(15.0 * 14.0 * 13.0)
    assert copy.get_bonds() == ethanol.get_bonds() and copy.get_elements() == ethanol.get_elements()
    np.testing.assert_array_equal(ethanol.get_positions(), before)  # the original is unchanged
    assert ethanol.with_coordinates(shifted.tolist()).cell == ethanol.cell  # no cell: the old one


@pytest.mark.parametrize("positions, cell, error, message", [
    (np.zeros((3, 3)), None, ValueError, "positions has 3 rows, the system 9 atoms"),
    (np.zeros((9, 2)), None, ValueError, "expected a sequence of length 3 (got 2)"),
    (np.full((9, 3), np.nan), None, ValueError, "positions must be finite"),
    (np.zeros((9, 3)), [[1, 0, 0], [2, 0, 0], [0, 0, 1]], ValueError, "cell vectors span no volume"),
    (np.zeros((9, 3)), [[1, 0, 0], [0, 1, 0]], ValueError, "expected a sequence of length 3 (got 2)"),
    ("positions", None, TypeError, "argument 'positions'"),
])
def test_with_coordinates_refuses_bad_input(ethanol, positions, cell, error, message):
    with pytest.raises(error) as caught:
        ethanol.with_coordinates(positions, cell)
    assert message in str(caught.value)


def test_with_frame_reads_the_last_frame_of_gro_and_dump(ethanol, tmp_path):
    moved = ethanol.with_coordinates(ethanol.get_positions() + 0.25, [[12.5, 0, 0], [0, 13.0, 0], [0, 0, 14.0]])
    moved.to_file(str(tmp_path / "moved.gro"))
    back = ethanol.with_frame(str(tmp_path / "moved.gro"))
    np.testing.assert_allclose(back.cell, moved.cell, atol=1e-5)
    # .gro keeps three decimals of nm; molecules are written whole, so compare bond vectors.
    for i, j, _ in ethanol.get_bonds():
        np.testing.assert_allclose(back.get_positions()[j] - back.get_positions()[i],
                                   moved.get_positions()[j] - moved.get_positions()[i], atol=0.01)

    # A LAMMPS dump of two frames with image flags: the last frame, unwrapped by its images.
    positions = moved.get_positions()
    rows = "\n".join(f"{k + 1} 1 {x:.6f} {y:.6f} {z:.6f} {1 if k == 0 else 0} 0 0" for k, (x, y, z) in enumerate(positions))
    frame = "ITEM: TIMESTEP\n{}\nITEM: NUMBER OF ATOMS\n9\nITEM: BOX BOUNDS pp pp pp\n0 12.5\n0 13\n0 14\n" \
            "ITEM: ATOMS id type x y z ix iy iz\n" + rows + "\n"
    (tmp_path / "run.dump").write_text(frame.format(0) + frame.format(100))
    back = ethanol.with_frame(str(tmp_path / "run.dump"))
    expected = positions.copy()
    expected[0, 0] += 12.5
    np.testing.assert_allclose(back.get_positions(), expected, atol=1e-6)

    (tmp_path / "short.dump").write_text(frame.format(0).replace("NUMBER OF ATOMS\n9", "NUMBER OF ATOMS\n8")
                                         .rsplit("\n", 2)[0] + "\n")
    with pytest.raises(ValueError, match="holds 8 atoms, the system 9"):
        ethanol.with_frame(str(tmp_path / "short.dump"))
    with pytest.raises(ValueError, match="missing.gro"):
        ethanol.with_frame(str(tmp_path / "missing.gro"))
