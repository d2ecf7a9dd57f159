"""The type stub against what users type-check and what the module holds: mypy --strict passes
on the README's Python examples and the example program, and the stub names what the module
has, no more and no less."""
import ast
import os
import pathlib
import re
import subprocess
import sys
import typing

import talcore

SOURCE = pathlib.Path(__file__).resolve().parents[2]
STUB = SOURCE / "python" / "talcore.pyi"


def readme_examples():
    """The README's ```python blocks, in order."""
    return re.findall(r"^```python\n(.*?)^```", (SOURCE / "README.md").read_text(),
                      re.DOTALL | re.MULTILINE)


def test_mypy_strict_accepts_the_readme_and_the_example(tmp_path):
    examples = readme_examples()
    assert examples, "the README has no Python example"
    files = [str(SOURCE / "examples" / "python" / "capture_irises.py"), str(STUB)]
    for number, text in enumerate(examples):
        path = tmp_path / f"readme_{number}.py"
        path.write_text(text)
        files.append(str(path))
    checked = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), *files],
        env={**os.environ, "MYPYPATH": str(STUB.parent)}, capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def stub_members():
    """The stub's top-level names, and each class's members."""
    names, classes = set(), {}

    def name_of(node):
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            return node.name
        if isinstance(node, ast.AnnAssign):
            return node.target.id
        if isinstance(node, ast.Assign):
            return node.targets[0].id
        return None

    for node in ast.parse(STUB.read_text()).body:
        if name_of(node):
            names.add(name_of(node))
        if isinstance(node, ast.ClassDef):
            classes[node.name] = {name_of(n) for n in node.body} - {None}
    return names, classes


def runtime_members(cls):
    if typing.is_typeddict(cls):
        return set(cls.__annotations__)
    if issubclass(cls, talcore.Picture):
        return {"metadata"}  # an instance attribute, with its default on the class
    return {n for n in vars(cls) if not n.startswith("_")}


def test_the_stub_names_what_the_module_has():
    names, classes = stub_members()
    public = {n for n in dir(talcore) if not n.startswith("_")} | {"__version__"}
    assert public <= names, f"missing from the stub: {public - names}"
    defined = {n for n in names if n in classes or not n[0].isupper()}  # type aliases aside
    assert defined <= public, f"not in the module: {defined - public}"
    for name, members in classes.items():
        if name == "Error":  # defined in Python: its status is set on each instance
            continue
        declared = {m for m in members if not m.startswith("__")}
        assert declared == runtime_members(getattr(talcore, name)), name
