"""An independent Gasteiger-Marsili calculation for small test molecules."""

# Gasteiger-Marsili parameters (a, b, c) by element and hybridisation class.
PARAMS = {("H", None): (7.17, 6.24, -0.56), ("C", "sp3"): (7.98, 9.18, 1.88), ("O", "sp3"): (14.12, 12.92, 1.39),
          ("F", None): (14.66, 13.85, 2.31)}


def reference_gasteiger(elements, bonds, iterations=6, damping=0.5):
    """Straightforward Gasteiger-Marsili for neutral H/C/O/F molecules with sp3 centres."""
    def params(k):
        return PARAMS.get((elements[k], None)) or PARAMS[(elements[k], "sp3")]

    def chi(k, q):
        a, b, c = params(k)
        return a + b * q + c * q * q

    q = [0.0] * len(elements)
    for it in range(iterations):
        w = damping ** it
        delta = [0.0] * len(q)
        for i, j in bonds:
            ci, cj = chi(i, q[i]), chi(j, q[j])
            donor, acceptor = (i, j) if cj > ci else (j, i)
            t = abs(cj - ci) * w / sum(params(donor))
            delta[donor] += t
            delta[acceptor] -= t
        q = [x + d for x, d in zip(q, delta)]
    return q
