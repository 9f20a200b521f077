"""How a GAFF2 build runs AmberTools, seen through stand-ins for antechamber and parmchk2 (the
real gaff2.dat stays): Ctrl-C stops antechamber and what it started at once, and output that is
not text is reported naming the molecule, not a scratch file that is gone."""
import os
import subprocess
import sys
import textwrap
import time

import pytest

import zolt

# The stand-in records its process id and that of a helper it starts in its process group, as
# antechamber starts sqm, then waits for the helper.
SLOW_ANTECHAMBER = '#!/bin/sh\necho $$ >> "$ZOLT_TEST_PIDS"\nsleep 60 &\necho $! >> "$ZOLT_TEST_PIDS"\nwait\n'
# Writes a typed MOL2 with a byte that is not UTF-8 in a comment line.
GARBLED_ANTECHAMBER = "#!/bin/sh\nprintf '@<TRIPOS>MOLECULE\\nMOL \\377\\n' > out.mol2\n"


def _stand_in_environment(tmp_path, antechamber):
    """The environment of a process whose antechamber is the script `antechamber` and whose
    GAFF2 cache is empty."""
    folder = tmp_path / "bin"
    folder.mkdir()
    for name, text in (("antechamber", antechamber), ("parmchk2", "#!/bin/sh\nexit 1\n")):
        (folder / name).write_text(text)
        (folder / name).chmod(0o755)
    return {
        "PATH": f"{folder}{os.pathsep}{os.environ.get('PATH', '')}",
        "AMBERHOME": sys.prefix,  # gaff2.dat of the installed AmberTools
        "ZOLT_CACHE_DIR": str(tmp_path / "cache"),
        "ZOLT_TEST_PIDS": str(tmp_path / "pids"),
    }


def _ended(pid):
    """True when the process is gone or a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def _wait(condition, seconds):
    end = time.monotonic() + seconds
    while not condition() and time.monotonic() < end:
        time.sleep(0.005)
    return condition()


def test_ctrl_c_stops_antechamber_and_its_helpers_at_once(tmp_path):
    if not os.path.exists(os.path.join(sys.prefix, "dat", "leap", "parm", "gaff2.dat")):
        pytest.skip("AmberTools is not installed")
    env = dict(os.environ, **_stand_in_environment(tmp_path, SLOW_ANTECHAMBER))
    script = textwrap.dedent(
        """\
        import signal, zolt
        signal.signal(signal.SIGINT, signal.default_int_handler)
        b = zolt.Builder(box_size=[20.0, 20.0, 20.0], force_field="gaff2", charges="gasteiger", seed=3)
        b.add_molecule_smiles("ETH", 1, smiles="CCO")
        try:
            b.build()
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        else:
            print("finished", flush=True)
        """
    )
    pids_file = tmp_path / "pids"
    child = subprocess.Popen([sys.executable, "-c", script], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        started = lambda: pids_file.exists() and len(pids_file.read_text().split()) == 2  # noqa: E731
        assert _wait(started, 60), child.stderr.read() if child.poll() is not None else "antechamber did not start"
        pids = [int(p) for p in pids_file.read_text().split()]
        child.send_signal(subprocess.signal.SIGINT)
        sent = time.monotonic()
        assert _wait(lambda: all(_ended(p) for p in pids), 5)
        stopped = time.monotonic() - sent
        lines = child.stdout.read().splitlines()  # what the build printed, then how it ended
        assert lines[-1] == "interrupted", child.stderr.read()
        child.wait(timeout=30)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    # antechamber and its helper would run for another minute.
    assert stopped < 1.0


def test_antechamber_output_that_is_not_text_names_the_molecule(tmp_path, monkeypatch):
    if not os.path.exists(os.path.join(sys.prefix, "dat", "leap", "parm", "gaff2.dat")):
        pytest.skip("AmberTools is not installed")
    for name, value in _stand_in_environment(tmp_path, GARBLED_ANTECHAMBER).items():
        monkeypatch.setenv(name, value)
    b = zolt.Builder(box_size=[20.0, 20.0, 20.0], force_field="gaff2", charges="gasteiger", seed=3)
    b.add_molecule_smiles("ETH", 1, smiles="CCO")
    with pytest.raises(RuntimeError) as caught:
        b.build()
    assert str(caught.value) == ("Build failed: stream did not contain valid UTF-8 (invalid byte at offset 22)\n"
                                 "  caused by: while reading antechamber's MOL2 of molecule ETH (atoms 1-9)")
