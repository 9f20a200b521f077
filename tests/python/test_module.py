import importlib.metadata
import inspect
import os
import subprocess
import sys

import pytest

import zolt


def test_module_contents():
    assert zolt.__version__ == "0.9.8"
    # One version: the package metadata takes the module's.
    assert importlib.metadata.version("zolt") == zolt.__version__
    assert zolt.__doc__ == ""
    assert issubclass(zolt.InternalFault, BaseException)
    assert not issubclass(zolt.InternalFault, Exception)


def _threads_after_import(value):
    env = dict(os.environ)
    env.pop("ZOLT_NUM_THREADS", None)
    if value is not None:
        env["ZOLT_NUM_THREADS"] = value
    code = "import os, zolt; print(len(os.listdir('/proc/self/task')))"
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    return int(out.stdout.strip())


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="needs /proc")
# A pool of four runs on three started threads plus the thread that hands it work.
@pytest.mark.parametrize("value, workers_at_import", [(None, 3), ("2", 0), ("0", 0), ("abc", 0)])
def test_pool_is_started_at_import_only_without_the_variable(value, workers_at_import):
    baseline = _threads_after_import("1")  # pool deferred: the interpreter's own threads only
    assert _threads_after_import(value) - baseline == workers_at_import


def test_signatures_are_visible_to_inspect():
    assert str(inspect.signature(zolt.System.from_file)) == "(path, format=None)"
    assert str(inspect.signature(zolt.System.to_file)) == "(self, path)"
    assert zolt.System.to_file.__text_signature__ == "(self, path)"

