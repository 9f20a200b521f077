"""The guide's command lines stay true: every option table of the command-line page lists exactly
the options of the matching program's --help, and the guide's bash blocks run.

The bash blocks of a page run in order, each in its own `bash -e`, in one fresh folder that sees
the repository's examples/ (and .venv, for the README's `source .venv/bin/activate`), with the
environment's bin folder first on PATH. A block that needs the network, root, a cluster or a long
run (installing, benchmarks, LAMMPS runs, fuzzing) carries the marker `<!-- no-test -->` on the
line just above its fence and is left out.
"""
import os
import re
import shutil
import subprocess
import sys

import pytest

from markdown_pages import NO_TEST, PAGES, ROOT, fenced_blocks

BIN = os.path.dirname(sys.executable)
COMMAND_PAGE = ROOT / "docs" / "command-line.md"


def program(name):
    path = shutil.which(name, path=BIN)
    assert path, f"{name} is not installed beside {sys.executable}"
    return path


def option_tables(path):
    """{command: {option: second cell}} of every `| Option |` table of the page. A `## name`
    heading names a program; a `### sub: ...` heading below it a subcommand of that program."""
    tables, command, program_name = {}, None, None
    in_table = False
    for line in path.read_text().splitlines():
        heading = re.match(r"^(#{2,3}) (\S+?):? ", line + " ")
        if heading:
            if heading.group(1) == "##":
                program_name = heading.group(2)
                command = (program_name,)
            else:
                command = (program_name, heading.group(2))
            in_table = False
        elif line.startswith("| Option |"):
            in_table = True
            tables[command] = {}
        elif in_table and line.startswith("|") and not line.startswith("|---"):
            cells = [c.strip() for c in line.split("|")[1:-1]]
            tables[command].update((option, cells[1]) for option in re.findall(r"`(--?[\w-]+)`", cells[0]))
        elif not line.startswith("|"):
            in_table = False
    return tables


def help_options(command):
    """{option: default or None} of every option the --help of the program or subcommand lists
    (lines that start with a dash: `  -o,--output OUTPUT`, `  --rmax RMAX=10`)."""
    out = subprocess.run([program(command[0]), *command[1:], "--help"], capture_output=True, text=True, check=True).stdout
    options = {}
    for line in out.splitlines():
        if line.lstrip().startswith("-"):
            words = line.split()
            default = re.search(r"=(\S+)", words[1]) if len(words) > 1 else None
            options.update((option, default and default.group(1)) for option in words[0].split(","))
    return options


TABLES = option_tables(COMMAND_PAGE)


def test_the_command_page_has_a_table_for_each_program_and_subcommand():
    assert set(TABLES) == {("zolt-build",), ("zolt-analyze",)} | {
        ("zolt-analyze", sub) for sub in ("rdf", "msd", "rg", "end-to-end", "bond-acf", "persistence", "density")}


@pytest.mark.parametrize("command", sorted(TABLES), ids=" ".join)
def test_option_table_matches_help(command):
    documented = TABLES[command]
    # A subcommand also takes the program's own options (threads, help), documented once above.
    inherited = TABLES[command[:1]] if len(command) > 1 else {}
    listed = help_options(command)
    name = " ".join(command)
    assert set(listed) - set(documented) - set(inherited) == set(), f"options of {name} --help missing from the page"
    assert set(documented) - set(listed) == set(), f"options on the page that {name} --help does not list"
    for option, default in listed.items():
        if default is not None and option in documented:
            assert documented[option] == default, f"{name} {option}: the page says {documented[option]}, --help {default}"


def test_no_test_markers_stand_above_a_fence():
    for page in PAGES:
        lines = page.read_text().splitlines()
        for k, line in enumerate(lines[:-1]):
            if line.strip() == NO_TEST:
                assert lines[k + 1].startswith("```"), f"{page.name}:{k + 1}: the marker must stand just above a fence"


BASH_PAGES = [p for p in PAGES if fenced_blocks(p, "bash")]


@pytest.mark.parametrize("page", BASH_PAGES, ids=[p.name for p in BASH_PAGES])
def test_bash_examples_run(page, in_example_folder):
    (in_example_folder / ".venv").symlink_to(sys.prefix)
    env = dict(os.environ, PATH=BIN + os.pathsep + os.environ.get("PATH", ""))
    for line, code in fenced_blocks(page, "bash"):
        done = subprocess.run(["bash", "-e", "-c", code], cwd=in_example_folder, env=env, capture_output=True, text=True)
        assert done.returncode == 0, f"{page.name}:{line} failed:\n{code}\n{done.stdout[-2000:]}\n{done.stderr[-2000:]}"
