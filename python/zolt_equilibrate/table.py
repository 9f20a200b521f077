"""The time series recorded through a run: one row per record, columns as NumPy arrays, written
as a two-column-style text table (`# name(unit) ...` header) that zolt_plot reads."""
import os

import numpy as np

__all__ = ["COLUMNS", "Table"]

# name, unit: what every engine records. rg is the mean radius of gyration of the chains
# (molecules of CHAIN_ATOMS atoms or more), NaN where the cell has none or the engine does not
# report it.
COLUMNS = (("time", "ps"), ("stage", ""), ("temperature", "K"), ("density", "g/cm^3"),
           ("potential_energy", "kcal/mol"), ("volume", "A^3"), ("a", "A"), ("b", "A"), ("c", "A"), ("rg", "A"))
CHAIN_ATOMS = 30


class Table:
    """Columns of equal length, appended to block by block."""

    def __init__(self, columns=None):
        self.columns = {name: np.asarray(columns[name], dtype=float) if columns else np.empty(0) for name, _ in COLUMNS}

    def __len__(self):
        return len(self.columns["time"])

    def append(self, block):
        """Appends a block (a dict of equal-length arrays holding every column)."""
        lengths = {len(np.atleast_1d(block[name])) for name, _ in COLUMNS}
        if len(lengths) != 1:
            raise ValueError(f"a block of the table has columns of different lengths {sorted(lengths)}")
        for name, _ in COLUMNS:
            self.columns[name] = np.concatenate([self.columns[name], np.atleast_1d(np.asarray(block[name], dtype=float))])

    def rows_of_stage(self, stage):
        return self.columns["stage"] == stage

    def write(self, path):
        """Writes the table to `path` (every value to the last digit, so a continued run reads back
        what it wrote) through a temporary file, so a stopped write leaves the old one."""
        header = " ".join(f"{name}({unit})" if unit else name for name, unit in COLUMNS)
        data = np.column_stack([self.columns[name] for name, _ in COLUMNS]) if len(self) else np.empty((0, len(COLUMNS)))
        temporary = f"{path}.partial"
        np.savetxt(temporary, data, fmt="%.17g", header=header, comments="# ")
        os.replace(temporary, path)

    @classmethod
    def read(cls, path):
        with open(path, encoding="utf-8") as handle:
            names = [word.split("(")[0] for word in handle.readline()[1:].split()]
        if names != [name for name, _ in COLUMNS]:
            raise ValueError(f"{path}: not a table of an equilibration run (columns {names})")
        data = np.loadtxt(path, comments="#", ndmin=2)
        return cls({name: data[:, k] if data.size else np.empty(0) for k, (name, _) in enumerate(COLUMNS)})
