"""Each function's parameter list is declared once (python/common/api_declarations.cpp); its argument
parser and the text signature of its docstring are both made from that declaration. These tests
compare the parser with the docstrings, as a caller meets them. The parser refuses a bad call
before it converts anything, so the probes below run no function body."""
import inspect

import pytest

import zolt


class Probe:
    """An argument no parameter accepts."""


def _instances():
    molecule = zolt.Molecule.from_smiles("CC", name="ETH")
    builder = zolt.Builder(box_size=[10.0, 10.0, 10.0])
    builder.add_molecule(molecule, 1)
    return {"Molecule": molecule, "Builder": builder, "System": builder.build()}


def _callables():
    """(label, callable, its documented signature, the name its parser reports)."""
    found = []
    for name in dir(zolt):
        value = getattr(zolt, name)
        if callable(value) and not isinstance(value, type) and not name.startswith("_"):
            found.append((name, value, inspect.signature(value), name))
    instances = _instances()
    for cls_name, instance in instances.items():
        cls = getattr(zolt, cls_name)
        try:
            found.append((f"{cls_name}.__init__", cls, inspect.signature(cls), cls_name))
        except ValueError:
            pass  # no constructor from Python: instances come from the class's factories
        for member, raw in vars(cls).items():
            if member.startswith("_") or isinstance(raw, property):
                continue
            bound = getattr(cls, member) if isinstance(raw, staticmethod) else getattr(instance, member)
            found.append((f"{cls_name}.{member}", bound, inspect.signature(bound), member))
    return found


CALLABLES = _callables()


def _message(function, *args, **kwargs):
    with pytest.raises(TypeError) as error:
        function(*args, **kwargs)
    return str(error.value)


@pytest.mark.parametrize("label, function, signature, reported", CALLABLES, ids=[c[0] for c in CALLABLES])
def test_the_parser_accepts_exactly_the_documented_parameters(label, function, signature, reported):
    if any(p.kind is inspect.Parameter.VAR_KEYWORD for p in signature.parameters.values()):
        return  # forwarded to a Python function (System.equilibrate), which checks its own arguments
    names = list(signature.parameters)
    if not names:
        return  # nothing to compare: a fixed no-argument binding refuses any argument on its own
    n = len(names)
    assert _message(function, *[Probe()] * (n + 1)) == (
        f"{reported}() takes at most {n} argument{'' if n == 1 else 's'} ({n + 1} given)"
    ), label
    # A name given also by position names its place in the parser's list.
    for k, name in enumerate(names):
        assert _message(function, *[Probe()] * (k + 1), **{name: Probe()}) == (
            f"argument for {reported}() given by name ('{name}') and position ({k + 1})"
        ), label
    required = [p for p in signature.parameters.values() if p.default is inspect.Parameter.empty]
    if required:
        r = len(required)
        assert _message(function, *[Probe()] * (r - 1)) == (
            f"{reported}() missing required argument '{names[r - 1]}' (pos {r})"
        ), label
