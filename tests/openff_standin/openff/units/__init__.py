# Stand-in for openff.units, for tests only: lengths (angstrom, nanometer) and charge (elementary_charge).
import numpy as np


class Unit:
    __array_ufunc__ = None  # so that `array * unit` reaches Unit.__rmul__

    def __init__(self, dimension, scale):
        self.dimension = dimension
        self.scale = scale  # size of one of this unit in the dimension's base unit

    def __rmul__(self, magnitude):
        return Quantity(magnitude, self)

    __mul__ = __rmul__


class Quantity:
    __array_ufunc__ = None

    def __init__(self, magnitude, unit):
        self.m = np.asarray(magnitude, dtype=float) if not np.isscalar(magnitude) else float(magnitude)
        self.units = unit

    def m_as(self, unit):
        if unit.dimension != self.units.dimension:
            raise ValueError(f"cannot convert {self.units.dimension} to {unit.dimension}")
        return self.m * (self.units.scale / unit.scale)

    @property
    def shape(self):
        return np.shape(self.m)


class _Registry:
    angstrom = Unit("length", 1.0)
    nanometer = Unit("length", 10.0)
    elementary_charge = Unit("charge", 1.0)


unit = _Registry()
