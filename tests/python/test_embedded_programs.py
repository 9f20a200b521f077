import pathlib

import pytest

PROGRAMS = sorted((pathlib.Path(__file__).resolve().parents[2] / "python" / "embedded").glob("*.py"))


@pytest.mark.parametrize("path", PROGRAMS, ids=lambda p: p.name)
def test_embedded_program_is_clean_python(path):
    source = path.read_text()
    compile(source, str(path), "exec")
    pyflakes_api = pytest.importorskip("pyflakes.api")
    pyflakes_reporter = pytest.importorskip("pyflakes.reporter")
    import io

    out = io.StringIO()
    assert pyflakes_api.check(source, str(path), pyflakes_reporter.Reporter(out, out)) == 0, out.getvalue()
