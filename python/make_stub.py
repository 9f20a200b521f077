"""Writes zolt.pyi from the module's own declarations (zolt._declarations()), the one source of
every signature and docstring. Run from the repository after building:

    python python/make_stub.py > python/zolt.pyi

tests/python/test_stub.py checks that the committed stub is what this prints."""
import sys

HEADER = '''"""Build and analyse molecular-dynamics cells of polymers and molecular liquids.

Units: lengths in Å, angles in degrees, energies in kcal/mol, forces in kcal/mol/Å, masses in
amu, densities in g/cm³, charges in elementary charges.
"""

from typing import Any, Dict, List, Optional, Sequence, Tuple, final

import numpy as np
import numpy.typing as npt

_FloatArray = npt.NDArray[np.float64]
_BondTuple = Tuple[int, int, float]
'''

WIDTH = 100


def _split_parameters(params):
    """The parameters of "(a: T, b: U = 1)" at their top-level commas."""
    inner, pieces, depth, current = params[1:-1], [], 0, ""
    for ch in inner:
        depth += ch in "[(" and 1 or ch in "])" and -1 or 0
        if ch == "," and depth == 0:
            pieces.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        pieces.append(current.strip())
    return pieces


def _docstring(doc, indent):
    if not doc:
        return None
    lines = doc.split("\n")
    if len(lines) == 1:
        return f'{indent}"""{doc}"""'
    body = "\n".join(f"{indent}{line}" if line else "" for line in lines[1:])
    closing = f"\n{indent}" if len(lines) > 2 or lines[0] else ""
    return f'{indent}"""{lines[0]}\n{body}{closing}"""'


def _def(name, params, returns, doc, indent):
    one_line = f"{indent}def {name}{params} -> {returns}:"
    if len(one_line) + (4 if not doc else 0) <= WIDTH:
        head = one_line
    else:
        inner = indent + "    "
        args = "".join(f"{inner}{piece},\n" for piece in _split_parameters(params))
        head = f"{indent}def {name}(\n{args}{indent}) -> {returns}:"
    text = _docstring(doc, indent + "    ")
    return f"{head}\n{text}" if text else f"{head} ..."


def render(declarations):
    """The stub text: top-level entries separated by one blank line, a class's members after its
    docstring and one blank line."""
    blocks = [HEADER.rstrip("\n")]
    for qualname, kind, params, returns, doc in declarations:
        name = qualname.split(".")[-1]
        if kind == "attribute":
            blocks.append(f"{qualname}: {returns}")
        elif kind in ("class", "exception"):
            head = f"class {qualname}(BaseException):" if kind == "exception" else f"@final\nclass {qualname}:"
            blocks.append(f"{head}\n{_docstring(doc, '    ') or '    ...'}")
            if kind == "class":
                blocks[-1] += "\n"
        elif kind == "function":
            blocks.append(_def(name, params, returns, doc, ""))
        else:
            decorator = {"staticmethod": "    @staticmethod\n", "property": "    @property\n"}.get(kind, "")
            blocks[-1] += "\n" + decorator + _def(name, params, returns, doc, "    ")
    return "\n\n".join(blocks) + "\n"


def main():
    import zolt

    sys.stdout.write(render(zolt._declarations()))


if __name__ == "__main__":
    main()
