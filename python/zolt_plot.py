"""Pictures of zolt-analyze result tables.

``python -m zolt_plot TABLE PICTURE`` draws TABLE (a header line ``# x(unit) y(unit) ...`` and
columns of numbers, as ``zolt-analyze -o`` writes) into PICTURE; the format follows its ending
(.png, .svg, .pdf). The first column is the x axis, every other column a curve; labels and units
come from the header. ``zolt-analyze ... --plot PICTURE`` runs this module.
"""
import re
import sys

import numpy as np

__all__ = ["read_table", "axis_label", "plot_table"]

_UNITS = [("A^2", "Å²"), ("A^3", "Å³"), ("cm^3", "cm³"), ("A", "Å")]


def read_table(path):
    """(names, columns): the header's column names and a 2-D array of the values, one row per line."""
    with open(path, encoding="utf-8") as handle:
        header = handle.readline()
    if not header.startswith("#"):
        raise ValueError(f"{path}: the first line is not a '# name(unit) ...' header")
    names = header[1:].split()
    values = np.loadtxt(path, comments="#", ndmin=2)
    if values.size and values.shape[1] != len(names):
        raise ValueError(f"{path}: the header names {len(names)} columns, the rows hold {values.shape[1]}")
    return names, values


def axis_label(name):
    """'msd(A^2)' -> 'msd (Å²)': the name, then its unit in parentheses with Å and powers."""
    match = re.fullmatch(r"(.*?)\((.*)\)", name)
    if not match or not match.group(1):
        return name
    unit = match.group(2)
    for plain, pretty in _UNITS:
        unit = re.sub(rf"(?<![A-Za-z]){re.escape(plain)}(?![A-Za-z^])", pretty, unit)
    return f"{match.group(1)} ({unit})"


def plot_table(table, picture):
    """Draws the table file into the picture file."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    names, values = read_table(table)
    fig, ax = plt.subplots(figsize=(6, 4), dpi=120)
    for k in range(1, len(names)):
        ax.plot(values[:, 0], values[:, k], label=axis_label(names[k]))
    ax.set_xlabel(axis_label(names[0]))
    if len(names) == 2:
        ax.set_ylabel(axis_label(names[1]))
    else:
        ax.legend()
    ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(picture)
    plt.close(fig)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 2:
        print("usage: python -m zolt_plot TABLE PICTURE", file=sys.stderr)
        return 2
    try:
        plot_table(argv[0], argv[1])
    except (OSError, ValueError) as error:
        print(f"zolt_plot: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
