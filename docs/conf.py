"""Sphinx configuration of the trackgeom documentation (build: scripts/build-docs)."""

import pathlib
import sys

import trackgeom

DOCS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(DOCS / "_ext"))

project = "trackgeom"
author = "the trackgeom developers"
copyright = "the trackgeom developers"
release = trackgeom.__version__
version = release

extensions = [
    "sphinx.ext.autodoc",
    "trackgeom_docs",  # docs/_ext: the API reference from the stubs, and the gallery
]

exclude_patterns = ["_build", "_generated"]
templates_path: list = []
html_theme = "alabaster"
html_theme_options = {"page_width": "1240px", "body_max_width": "none", "sidebar_width": "230px", "fixed_sidebar": True}
html_static_path: list = []
html_title = f"trackgeom {release}"

autodoc_member_order = "bysource"
autodoc_typehints = "description"
autodoc_typehints_format = "short"
autodoc_preserve_defaults = True

# The example scripts whose pictures the gallery shows, and where the pictures go.
trackgeom_examples_dir = str(DOCS.parent / "examples")
trackgeom_stub = str(DOCS.parent / "trackgeom" / "trackgeom.pyi")
