"""zolt.pyi is made from the module's declarations (python/make_stub.py): the committed and the
installed stub are what the module declares, and every docstring carries its declared text.
test_docs checks the other direction: the module has what the stub names, with its signatures."""
import importlib.util
import pathlib

import zolt

ROOT = pathlib.Path(__file__).resolve().parents[2]


def _make_stub():
    spec = importlib.util.spec_from_file_location("make_stub", ROOT / "python" / "make_stub.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_committed_and_installed_stubs_are_generated_from_the_module():
    text = _make_stub().render(zolt._declarations())
    assert (ROOT / "python" / "zolt.pyi").read_text() == text, "run: python python/make_stub.py > python/zolt.pyi"
    installed = pathlib.Path(zolt.__file__).with_name("zolt.pyi")
    assert installed.read_text() == text


def test_docstrings_carry_the_declared_text():
    for qualname, kind, params, returns, doc in zolt._declarations():
        if kind in ("attribute",) or not doc:
            continue
        owner = zolt
        for part in qualname.split("."):
            owner = getattr(owner, part)
        assert doc in (owner.__doc__ or ""), qualname
