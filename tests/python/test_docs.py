"""The user guide stays true: its Python examples run, its recipes load, and the type stub
matches the module."""
import ast
import importlib.util
import inspect
import os
import pathlib
import re
import subprocess
import sys

import pytest

import zolt
from markdown_pages import PAGES, ROOT, fenced_blocks

STUB = ROOT / "python" / "zolt.pyi"


def test_every_page_is_linked_from_the_readme():
    readme = (ROOT / "README.md").read_text()
    for page in PAGES[1:]:
        assert f"(docs/{page.name})" in readme, page.name


def test_relative_links_point_to_existing_files_and_anchors():
    def anchors(path):
        return {re.sub(r"[^\w\- ]", "", h.strip().lower()).replace(" ", "-")
                for h in re.findall(r"^#+ (.*)$", path.read_text(), re.M)}

    for page in PAGES:
        for target in re.findall(r"\]\(([^)#:]+\.md)(?:#([^)]+))?\)", page.read_text()):
            path = (page.parent / target[0]).resolve()
            assert path.is_file(), f"{page.name} links to {target[0]}"
            if target[1]:
                assert target[1] in anchors(path), f"{page.name} links to {target[0]}#{target[1]}"


EXAMPLE_PAGES = [p for p in PAGES if fenced_blocks(p, "python")]


@pytest.mark.parametrize("page", EXAMPLE_PAGES, ids=[p.name for p in EXAMPLE_PAGES])
def test_python_examples_run(page, in_example_folder, request):
    blocks = fenced_blocks(page, "python")
    uses_openff = any("openff" in code for _, code in blocks)
    if uses_openff and importlib.util.find_spec("openff") is None:
        request.getfixturevalue("openff")  # the test stand-in answers the calls zolt makes
    namespace = {"__name__": "__main__"}  # blocks of one page run in order and build on each other
    for line, code in blocks:
        # Leading newlines keep traceback line numbers equal to the page's own.
        program = compile("\n" * (line - 1) + code, str(page), "exec")
        exec(program, namespace)


def test_cluster_example_runs_as_a_saved_script(in_example_folder):
    # A local cluster starts its workers by importing the script again, which only a script
    # guarded by `if __name__ == "__main__":` survives; run in one namespace, any block would pass.
    pytest.importorskip("distributed")
    [code] = [code for _, code in fenced_blocks(ROOT / "docs" / "python-analysis.md", "python") if "Client(" in code]
    (in_example_folder / "analyse.py").write_text(code)
    env = {k: v for k, v in os.environ.items() if k != "ZOLT_SCHEDULER"}
    done = subprocess.run([sys.executable, "analyse.py"], cwd=in_example_folder, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr[-3000:]
    assert done.stdout.strip().splitlines()[-1] == "[6, 11]"


def recipe_documents():
    """Every YAML example of the recipe page as a whole recipe: complete documents as they are,
    `system:` fragments with an empty component list, component items under a default system."""
    documents = []
    for line, text in fenced_blocks(ROOT / "docs" / "recipes.md", "yaml"):
        if text.startswith("system:") and "components:" in text:
            documents.append((line, text))
        elif text.startswith("system:"):
            documents.append((line, text + "components: []\n"))
        elif text.startswith("  - name:"):
            documents.append((line, "system:\n  density: 0.0\ncomponents:\n" + text))
    return documents


def test_quoted_example_recipes_match_their_files():
    page = (ROOT / "docs" / "recipes.md").read_text()
    quoted = re.findall(r"\(`(examples/\w+\.yaml)`\):\n\n```yaml\n(.*?)```", page, re.S)
    assert quoted
    for name, text in quoted:
        lines = [line for line in (ROOT / name).read_text().splitlines(keepends=True) if not line.startswith("#")]
        assert "".join(lines) == text, name


def test_recipe_page_covers_every_key():
    text = "\n".join(code for _, code in recipe_documents())
    keys = ["density", "cell_shape", "temperature", "name", "role", "input", "smiles", "file", "count",
            "polymer_params", "degree", "n_chains", "head_index", "tail_index", "head_leaving_index",
            "tail_leaving_index", "tacticity", "end_groups", "region", "slab", "box", "sphere"]
    for key in keys:
        assert re.search(rf"^\s*-?\s*{key}:", text, re.M), key
    for role in ["polymer", "molecule", "ion"]:
        assert f"role: {role}" in text
    for tacticity in ["isotactic", "syndiotactic", "atactic"]:
        assert f"tacticity: {tacticity}" in text


@pytest.mark.parametrize("line, text", recipe_documents(), ids=lambda v: str(v) if isinstance(v, int) else "")
def test_recipe_examples_load(line, text, tmp_path):
    path = tmp_path / "recipe.yaml"
    path.write_text(text)
    zolt.Builder().load_recipe(str(path))  # raises RuntimeError "Failed to load recipe: ..." when invalid


def test_broken_recipe_is_refused_by_the_same_check(tmp_path):
    path = tmp_path / "recipe.yaml"
    path.write_text("system:\n  density: 1.0\ncomponents:\n  - name: PP\n    role: polymer\n    input: {smiles: '*CC*'}\n"
                    "    polymer_params: {degree: 5, n_chains: 1, tacticity: Atactic}\n")
    with pytest.raises(RuntimeError, match="Failed to load recipe"):
        zolt.Builder().load_recipe(str(path))


# The type stub.

def stub_tree():
    return ast.parse(STUB.read_text())


def signature_text(function, drop_self=False):
    """The parameter list of a stub function as inspect prints it for the module: names and
    defaults, no annotations."""
    args = function.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    parts = [a.arg if d is None else f"{a.arg}={ast.unparse(d)}" for a, d in zip(positional, defaults)]
    parts += [a.arg if d is None else f"{a.arg}={ast.unparse(d)}" for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    if args.kwarg:
        parts.append("**" + args.kwarg.arg)
    if drop_self:
        parts = parts[1:]
    return "(" + ", ".join(parts) + ")"


def decorators(function):
    return {d.id for d in function.decorator_list if isinstance(d, ast.Name)}


def public(name):
    return not name.startswith("_") or name in ("__version__", "__init__")


def stub_members(cls_node):
    return {n.name: n for n in cls_node.body if isinstance(n, ast.FunctionDef) and public(n.name)}


def stub_entries():
    """('name' or 'Class.member', ast node, owning class node or None) for every public stub entry."""
    entries = []
    for node in stub_tree().body:
        if isinstance(node, ast.FunctionDef) and public(node.name):
            entries.append((node.name, node, None))
        elif isinstance(node, ast.ClassDef):
            entries.append((node.name, node, None))
            entries += [(f"{node.name}.{name}", member, node) for name, member in stub_members(node).items()]
        elif isinstance(node, ast.AnnAssign) and public(node.target.id):
            entries.append((node.target.id, node, None))
    return entries


def module_object(dotted):
    owner, _, member = dotted.partition(".")
    if not hasattr(zolt, owner):
        return None, False
    if not member:
        return getattr(zolt, owner), True
    cls = getattr(zolt, owner)
    if member == "__init__":
        return cls, True
    if member not in vars(cls):
        return None, False
    return inspect.getattr_static(cls, member), True


def test_stub_covers_every_public_name_of_the_module():
    stub_names = {name for name, _, _ in stub_entries()}
    for name in dir(zolt):
        if not public(name):
            continue
        assert name in stub_names, f"zolt.{name} is missing from zolt.pyi"
        value = getattr(zolt, name)
        if isinstance(value, type):
            for member in vars(value):
                if public(member) and member != "__init__":
                    assert f"{name}.{member}" in stub_names, f"zolt.{name}.{member} is missing from zolt.pyi"


def test_stub_signatures_match_the_module():
    checked = 0
    for dotted, node, owner in stub_entries():
        found, exists = module_object(dotted)
        assert exists, f"zolt.pyi names {dotted}, which the module does not have"
        checked += 1
        if isinstance(node, ast.ClassDef):
            assert isinstance(found, type), dotted
            bases = [ast.unparse(b) for b in node.bases] or ["object", "pybind11_object"]
            assert all(b.__name__ in bases for b in found.__bases__), dotted
        elif isinstance(node, ast.AnnAssign):
            assert isinstance(found, str) and ast.unparse(node.annotation) == "str", dotted
        elif owner is None:
            assert str(inspect.signature(found)) == signature_text(node), dotted
        elif node.name == "__init__":
            assert str(inspect.signature(found)) == signature_text(node, drop_self=True), dotted
        elif "property" in decorators(node):
            assert isinstance(found, property), f"{dotted} is not a property of the module's class"
        elif "staticmethod" in decorators(node):
            assert isinstance(found, staticmethod), f"{dotted} is not a static method of the module's class"
            assert str(inspect.signature(found.__func__)) == signature_text(node), dotted
        else:
            assert not isinstance(found, (staticmethod, property)), dotted
            assert str(inspect.signature(found)) == signature_text(node), dotted
    assert checked > 10


def test_stub_is_installed_beside_the_module():
    installed = pathlib.Path(zolt.__file__).with_name("zolt.pyi")
    assert installed.is_file()
    assert installed.read_text() == STUB.read_text()
