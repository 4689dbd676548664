"""Two Sphinx directives for the trackgeom documentation.

``.. trackgeom-api::`` writes the API reference of the compiled module from its type stub
(trackgeom/trackgeom.pyi: signatures, property types, and the docstrings of what carries none at
run time) and from the runtime docstrings (the methods' parameter lists).

``.. trackgeom-example:: gallery/plot_chaikin.py`` runs an example script (relative to
examples/) as ``python script.py picture.png`` would, shows its docstring, the picture it wrote
and its code. Anything the script prints to standard error, any warning and any exception become
Sphinx warnings, so that ``sphinx-build -W`` fails on them.
"""

import ast
import contextlib
import io
import os
import re
import runpy
import sys
import textwrap
import warnings
from pathlib import Path
from typing import Dict, List, Optional

from docutils import nodes
from docutils.parsers.rst import directives
from docutils.statemachine import StringList
from sphinx.util import logging
from sphinx.util.docutils import SphinxDirective

logger = logging.getLogger(__name__)

# Private type aliases of the stub, shown under their public-looking names (the API page explains
# them).
ALIASES = re.compile(r"\b_(Points|Point|Floats|Number|NumberArray|Bool|Array1D|Array2D)\b")


def _parse_rst(directive: SphinxDirective, lines: List[str], source: str) -> List[nodes.Node]:
    container = nodes.container()
    directive.state.nested_parse(StringList(lines, source), directive.content_offset, container)
    return list(container.children)


# --- API reference from the stub ----------------------------------------------------------------


class _Unquote(ast.NodeTransformer):
    """Forward references "Path2D" become plain names."""

    def visit_Constant(self, node: ast.Constant) -> ast.AST:
        if isinstance(node.value, str):
            return ast.Name(id=node.value, ctx=ast.Load())
        return node


def _annotation(node: Optional[ast.expr]) -> str:
    if node is None:
        return ""
    text = ast.unparse(_Unquote().visit(ast.parse(ast.unparse(node), mode="eval")).body)
    text = ALIASES.sub(r"\1", text)
    return re.sub(r"\b(List|Tuple)\[", lambda m: m.group(1).lower() + "[", text)


def _runtime_defaults(doc: Optional[str]) -> Dict[str, str]:
    """Defaults from the first docstring line, e.g. "resampled_path(..., resampling_type=InterpolationMethod.Linear)"."""
    if not doc:
        return {}
    return dict(re.findall(r"(\w+)=([^,()]+)", doc.splitlines()[0]))


def _signature(func: ast.FunctionDef, runtime_doc: Optional[str], skip_first: bool) -> str:
    args = func.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    runtime = _runtime_defaults(runtime_doc)
    parts = []
    for i, (arg, default) in enumerate(zip(positional, defaults)):
        if skip_first and i == 0:
            continue
        text = arg.arg
        if arg.annotation is not None:
            text += f": {_annotation(arg.annotation)}"
        if default is not None:
            value = ast.unparse(default)
            if value == "...":
                value = runtime.get(arg.arg, value)
            text += f" = {value}"
        parts.append(text)
        if args.posonlyargs and arg is args.posonlyargs[-1]:
            parts.append("/")
    result = f"({', '.join(parts)})"
    if func.returns is not None:
        result += f" -> {_annotation(func.returns)}"
    return result


def _runtime_doc(obj: object) -> Optional[str]:
    """The runtime docstring without its first line when that line repeats the signature."""
    doc = getattr(obj, "__doc__", None)
    if not isinstance(doc, str) or not doc.strip():
        return None
    lines = doc.splitlines()
    if re.match(r"^\w+\(.*\)$", lines[0].strip()):
        lines = lines[1:]
    return textwrap.dedent("\n".join(lines)).strip()


def _indent(text: Optional[str], level: int) -> List[str]:
    if not text:
        return []
    pad = "   " * level
    return [(pad + line) if line.strip() else "" for line in textwrap.dedent(text).strip().splitlines()] + [""]


def _decorators(node: ast.AST) -> List[str]:
    return [ast.unparse(d) for d in getattr(node, "decorator_list", [])]


def _class_lines(cls: ast.ClassDef, runtime: object, level: int) -> List[str]:
    pad = "   " * level
    body = cls.body
    new = next((n for n in body if isinstance(n, ast.FunctionDef) and n.name == "__new__"), None)
    signature = _signature(new, None, skip_first=True).split(" -> ")[0] if new else ""
    lines = [f"{pad}.. py:class:: {cls.name}{signature}"]
    if "final" in _decorators(cls):
        lines.append(f"{pad}   :final:")
    lines.append("")
    lines += _indent(_runtime_doc(runtime) or ast.get_docstring(cls), level + 1)

    for i, node in enumerate(body):
        inner = "   " * (level + 1)
        if isinstance(node, ast.ClassDef):
            lines += _class_lines(node, getattr(runtime, node.name, None), level + 1)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            name = node.target.id
            if name.startswith("__"):
                continue
            doc = None
            if i + 1 < len(body) and isinstance(body[i + 1], ast.Expr) and isinstance(body[i + 1].value, ast.Constant):
                doc = body[i + 1].value.value
            kind = re.sub(r"^ClassVar\[(.*)\]$", r"\1", _annotation(node.annotation))
            lines += [f"{inner}.. py:attribute:: {name}", f"{inner}   :type: {kind}", ""]
            lines += _indent(doc, level + 2)
        elif isinstance(node, ast.FunctionDef):
            decorators = _decorators(node)
            member = getattr(runtime, node.name, None)
            if "property" in decorators:
                lines += [f"{inner}.. py:property:: {node.name}", f"{inner}   :type: {_annotation(node.returns)}", ""]
                lines += _indent(ast.get_docstring(node), level + 2)
            elif node.name.startswith("__") and node.name != "__int__":
                continue
            elif "staticmethod" in decorators:
                doc = getattr(member, "__doc__", None)
                lines += [f"{inner}.. py:staticmethod:: {node.name}{_signature(node, doc, skip_first=False)}", ""]
                lines += _indent(_runtime_doc(member) or ast.get_docstring(node), level + 2)
            else:
                doc = getattr(member, "__doc__", None)
                lines += [f"{inner}.. py:method:: {node.name}{_signature(node, doc, skip_first=True)}", ""]
                lines += _indent(_runtime_doc(member) or ast.get_docstring(node), level + 2)
    return lines


class ApiDirective(SphinxDirective):
    has_content = False

    def run(self) -> List[nodes.Node]:
        import trackgeom

        stub = Path(self.config.trackgeom_stub)
        self.env.note_dependency(str(stub))
        tree = ast.parse(stub.read_text(encoding="utf-8"))
        lines: List[str] = []
        for node in tree.body:
            if isinstance(node, ast.ClassDef):
                lines += _class_lines(node, getattr(trackgeom, node.name, None), 0)
        return _parse_rst(self, lines, str(stub))


# --- gallery --------------------------------------------------------------------------------


def _run_script(script: Path, picture: Path) -> List[str]:
    """Runs `script picture` in this process; returns what went wrong."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    problems: List[str] = []
    if picture.exists():
        picture.unlink()
    saved_argv = sys.argv
    sys.argv = [str(script), str(picture)]
    err = io.StringIO()
    try:
        with warnings.catch_warnings(record=True) as caught, contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(err):
            warnings.simplefilter("always")
            runpy.run_path(str(script), run_name="__main__")
        problems += [f"warning: {w.category.__name__}: {w.message}" for w in caught]
    except BaseException as error:  # FatalError and SystemExit derive from BaseException
        problems.append(f"raised {type(error).__name__}: {error}")
    finally:
        sys.argv = saved_argv
        plt.close("all")
    if err.getvalue().strip():
        problems.append(f"wrote to standard error: {err.getvalue().strip()}")
    if not picture.exists():
        problems.append(f"wrote no picture to {picture.name}")
    return problems


class ExampleDirective(SphinxDirective):
    required_arguments = 1
    option_spec = {"no-code": directives.flag, "no-text": directives.flag}

    def run(self) -> List[nodes.Node]:
        script = (Path(self.config.trackgeom_examples_dir) / self.arguments[0]).resolve()
        self.env.note_dependency(str(script))
        generated = Path(self.env.srcdir) / "_generated"
        generated.mkdir(exist_ok=True)
        picture = generated / f"{script.stem}.png"
        for problem in _run_script(script, picture):
            logger.warning(f"{script.name}: {problem}", location=self.get_location())

        source = script.read_text(encoding="utf-8")
        tree = ast.parse(source)
        docstring = ast.get_docstring(tree) or ""
        # The docstring without its usage line ("python script.py [picture.png]").
        text = "\n".join(line for line in docstring.splitlines() if not line.strip().startswith("python "))
        first_code = tree.body[1].lineno if len(tree.body) > 1 else 1
        main = [n for n in tree.body if isinstance(n, ast.If) and "__main__" in ast.unparse(n.test)]
        last_code = (main[0].lineno - 1) if main else len(source.splitlines())

        here = Path(self.env.doc2path(self.env.docname)).parent
        lines: List[str] = []
        if "no-text" not in self.options:
            lines += text.strip().splitlines() + [""]
        # Natural size; the theme shrinks wider pictures to the page.
        lines += [f".. image:: /_generated/{picture.name}", f"   :alt: {script.stem}", ""]
        if "no-code" not in self.options:
            lines += [f".. literalinclude:: {os.path.relpath(script, here)}", "   :language: python",
                      f"   :lines: {first_code}-{last_code}", ""]
            lines += [f"Run it: ``python examples/{self.arguments[0]} [picture.png]``", ""]
        return _parse_rst(self, lines, str(script))


def setup(app):  # type: ignore[no-untyped-def]
    app.add_config_value("trackgeom_examples_dir", "", "env")
    app.add_config_value("trackgeom_stub", "", "env")
    app.add_directive("trackgeom-api", ApiDirective)
    app.add_directive("trackgeom-example", ExampleDirective)
    return {"parallel_read_safe": False, "version": "1"}
