"""The user guide's pages and their fenced code blocks, for the tests that keep the guide true.

A block whose fence is preceded by the line `<!-- no-test -->` is not run by the tests: it needs
the network, root, a cluster or a long run (installing, benchmarks, LAMMPS runs).
"""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
PAGES = [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))
NO_TEST = "<!-- no-test -->"


def fenced_blocks(path, language):
    """(line number of the first code line, code) of every ```language block of a Markdown file
    that is not marked no-test."""
    blocks, lines = [], path.read_text().splitlines()
    k = 0
    while k < len(lines):
        if lines[k].strip() == "```" + language:
            start = k + 1
            k = start
            while lines[k].strip() != "```":
                k += 1
            if start < 2 or lines[start - 2].strip() != NO_TEST:
                blocks.append((start + 1, "\n".join(lines[start:k]) + "\n"))
        k += 1
    return blocks

