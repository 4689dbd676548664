"""The machinery behind the trackgeom documentation: reference checks, examples run at build time.

- ``.. trackgeom-docstring:: trackgeom.Path2D.resampled_path`` shows an object's docstring as the
  installed package states it, word for word, in a box; the reference entry around it says what
  the docstring leaves out or gets wrong.
- Every ``>>>`` example of every page (and of the docstrings autodoc pulls in) is run with
  :mod:`doctest` while the page is read, in one namespace per page and in page order; a failing
  example is a Sphinx warning, so ``sphinx-build -W`` fails on it.
- The reference is checked for completeness: every public callable of every module that an API
  page documents (``.. py:module::``) needs an entry with ``:returns:``, ``:raises ...:``,
  ``:Caches:`` and ``:Complexity:`` fields and an example; every public property and attribute
  needs an entry; and every public module of the package needs an API page. What is missing is
  a warning naming it.
- ``warnings_are_errors`` is a reset hook for sphinx-gallery: a Python warning inside a gallery
  script or guide fails that script, and so the build.
"""

from __future__ import annotations

import doctest
import importlib
import inspect
import pkgutil
import warnings
from typing import Any
from collections.abc import Iterator

from docutils import nodes
from sphinx import addnodes
from sphinx.application import Sphinx
from sphinx.util import logging
from sphinx.util.docutils import SphinxDirective

logger = logging.getLogger(__name__)

# Entries of these kinds are callables: each needs the full set of reference fields.
CALLABLE_KINDS = {"class", "function", "method", "staticmethod", "classmethod"}
REQUIRED_FIELDS = ("Returns", "Raises", "Caches", "Complexity")


# --- the contract docstring ----------------------------------------------------------------


def _resolve(dotted: str) -> Any:
    """trackgeom.Path2D.resampled_path -> the object (the longest importable module prefix first)."""
    parts = dotted.split(".")
    for cut in range(len(parts), 0, -1):
        try:
            obj = importlib.import_module(".".join(parts[:cut]))
        except ImportError:
            continue
        for name in parts[cut:]:
            obj = getattr(obj, name)
        return obj
    raise ImportError(dotted)


class DocstringDirective(SphinxDirective):
    required_arguments = 1

    def run(self) -> list[nodes.Node]:
        try:
            doc = _resolve(self.arguments[0]).__doc__
        except (ImportError, AttributeError) as error:
            logger.warning(
                f"trackgeom-docstring: cannot find {self.arguments[0]}: {error}",
                location=self.get_location(),
            )
            return []
        if not doc:
            logger.warning(
                f"trackgeom-docstring: {self.arguments[0]} has no docstring",
                location=self.get_location(),
            )
            return []
        box = nodes.container(classes=["contract-docstring"])
        box += nodes.paragraph(
            "",
            "",
            nodes.strong("", "Docstring"),
            nodes.Text(" (as the installed package states it):"),
        )
        box += nodes.literal_block(doc, doc, language="none")
        return [box]


# --- examples run at build time --------------------------------------------------------------

OPTIONS = doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE


def _run_examples(app: Sphinx, doctree: nodes.document) -> None:
    """Runs the page's ``>>>`` examples in order, in one namespace; failures become warnings."""
    blocks = list(doctree.findall(nodes.doctest_block))
    if not blocks:
        return
    docname = app.env.docname
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=OPTIONS)
    namespace: dict[str, Any] = {"__name__": f"docs.{docname}"}
    for block in blocks:
        source = block.astext()
        test = parser.get_doctest(source, namespace, docname, docname, block.line or 0)
        report: list[str] = []
        runner.run(test, out=report.append, clear_globs=False)
        namespace = test.globs  # the test ran in a copy: the next block goes on from it
        if report:
            text = "\n".join(report).strip()
            logger.warning(f"example failed:\n{text}", location=block)


# --- completeness of the reference -------------------------------------------------------------


def _collect_entries(app: Sphinx, doctree: nodes.document) -> None:
    """Notes each reference entry: its kind, its own fields and whether it has an example."""
    entries = app.env.trackgeom_entries  # type: ignore[attr-defined]
    for desc in doctree.findall(addnodes.desc):
        if desc.get("domain") != "py":
            continue
        content = next(iter(desc.findall(addnodes.desc_content)), None)
        fields: set[str] = set()
        has_example = False
        if content is not None:
            # Only the entry's own content counts, not that of the entries nested in it.
            for field_list in content.findall(nodes.field_list):
                if _owner(field_list) is desc:
                    fields |= {
                        field[0].astext().split()[0].rstrip(":") for field in field_list.children
                    }
            has_example = any(
                _owner(block) is desc for block in content.findall(nodes.doctest_block)
            )
        for sig in desc.children:
            if isinstance(sig, addnodes.desc_signature) and sig.get("fullname"):
                name = ".".join(filter(None, [sig.get("module"), sig.get("fullname")]))
                entries[name] = (
                    desc.get("objtype"),
                    fields,
                    has_example,
                    app.env.docname,
                    desc.line or 0,
                )


def _owner(node: nodes.Node) -> nodes.Node | None:
    """The innermost reference entry that holds a node."""
    parent = node.parent
    while parent is not None and not isinstance(parent, addnodes.desc):
        parent = parent.parent
    return parent


def _public_members(cls: type, prefix: str) -> Iterator[tuple[str, bool]]:
    """(dotted name, is callable) of a class's own public members."""
    for name, value in vars(cls).items():
        if name.startswith("_"):
            continue
        if inspect.isclass(value):
            yield f"{prefix}.{name}", True
            yield from _public_members(value, f"{prefix}.{name}")
        elif isinstance(value, (staticmethod, classmethod)) or callable(value):
            yield f"{prefix}.{name}", True
        else:
            yield f"{prefix}.{name}", False


def _public_api(module_name: str) -> Iterator[tuple[str, bool]]:
    module = importlib.import_module(module_name)
    for name in getattr(module, "__all__", []):
        value = getattr(module, name)
        dotted = f"{module_name}.{name}"
        if inspect.isclass(value):
            yield dotted, True
            yield from _public_members(value, dotted)
        else:
            yield dotted, callable(value)


def _public_modules() -> set[str]:
    import trackgeom

    return {
        f"trackgeom.{info.name}"
        for info in pkgutil.iter_modules(trackgeom.__path__)
        if not info.name.startswith("_") and info.name != "trackgeom"
    }  # the compiled module: `trackgeom`


def _check_reference(app: Sphinx, env: Any) -> None:
    entries: dict[str, tuple[str, set[str], bool, str, int]] = env.trackgeom_entries
    # `.. py:module::` makes no entry of its own: the modules come from the Python domain.
    documented_modules = set(env.get_domain("py").modules)
    for module_name in sorted(_public_modules() - documented_modules):
        logger.warning(
            f"{module_name} has no API page: add docs/api/{module_name.split('.')[-1]}.rst and list it "
            "in docs/api/index.rst (docs/api/README.rst says what an entry holds)"
        )
    for module_name in sorted(documented_modules):
        for name, is_callable in _public_api(module_name):
            entry = entries.get(name)
            if entry is None:
                logger.warning(f"{name} is public but has no entry in the API reference")
                continue
            kind, fields, has_example, docname, line = entry
            if not (is_callable and kind in CALLABLE_KINDS):
                continue
            missing = [field for field in REQUIRED_FIELDS if field not in fields]
            if not has_example:
                missing.append("an example (>>>)")
            if missing:
                logger.warning(
                    f"the API entry of {name} lacks {', '.join(missing)}", location=(docname, line)
                )


def _env_init(app: Sphinx, env: Any, docnames: list[str]) -> None:
    if not hasattr(env, "trackgeom_entries"):
        env.trackgeom_entries = {}
    for name in [n for n, entry in env.trackgeom_entries.items() if entry[3] in docnames]:
        del env.trackgeom_entries[name]


# --- gallery scripts ----------------------------------------------------------------------------

_caught: list[Any] = []


def warnings_are_errors(gallery_conf: dict[str, Any], fname: str | None, when: str) -> None:
    """sphinx-gallery reset hook: Python warnings raised while a script runs are errors."""
    if fname is None:
        return
    if when == "before":
        context = warnings.catch_warnings()
        context.__enter__()
        warnings.simplefilter("error")
        # matplotlib's own notice that the Agg backend cannot show a window (plt.show()).
        warnings.filterwarnings("ignore", message=".*non-interactive, and thus cannot be shown")
        _caught.append(context)
    elif _caught:
        _caught.pop().__exit__(None, None, None)


def setup(app: Sphinx) -> dict[str, Any]:
    app.add_directive("trackgeom-docstring", DocstringDirective)
    app.connect("env-before-read-docs", _env_init)
    app.connect("doctree-read", _run_examples)
    app.connect("doctree-read", _collect_entries)
    app.connect("env-check-consistency", _check_reference)
    return {"parallel_read_safe": False, "version": "2"}
