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
    "sphinx_gallery.gen_gallery",
    "trackgeom_docs",  # docs/_ext: the docstring boxes, examples run at build time, reference checks
]

# gallery/ and guides/ are written by sphinx-gallery from examples/ on every build.
exclude_patterns = ["_build", "api/README.rst"]
templates_path: list = []
html_theme = "alabaster"
html_theme_options = {
    "page_width": "1180px",
    "body_max_width": "none",
    "sidebar_width": "220px",
    "fixed_sidebar": True,
    "description": "Fast, exact tools for 2-D paths",
    "show_relbar_bottom": True,
}
html_sidebars = {"**": ["about.html", "navigation.html", "searchbox.html"]}
html_static_path = ["_static"]
html_css_files = ["trackgeom.css"]
html_title = f"trackgeom {release}"

autodoc_member_order = "bysource"
autodoc_typehints = "none"
autodoc_preserve_defaults = True

sphinx_gallery_conf = {
    "examples_dirs": [
        str(DOCS.parent / "examples" / "gallery"),
        str(DOCS.parent / "examples" / "guides"),
    ],
    "gallery_dirs": ["gallery", "guides"],
    # Run every script (the default runs only plot_*), each with an empty argument list.
    "filename_pattern": r"\.py$",
    # Run them on every build, also when a script is unchanged: the package may have changed.
    "run_stale_examples": True,
    "ignore_pattern": r"__init__\.py",
    "within_subsection_order": "FileNameSortKey",
    "reset_modules": ("matplotlib", "trackgeom_docs.warnings_are_errors"),
    "reset_modules_order": "both",
    "remove_config_comments": True,
    "min_reported_time": 3600,  # no run times on the pages
    "show_memory": False,
    "show_signature": False,
    "download_all_examples": False,
    "capture_repr": (),
    "thumbnail_size": (320, 224),
    "matplotlib_animations": False,
    "image_srcset": [],
}
