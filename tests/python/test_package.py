"""Package metadata: the version is written once, in pyproject.toml."""

import importlib.metadata
import pathlib
import re

import trackgeom


def test_version_comes_from_the_package_metadata():
    assert trackgeom.__version__ == importlib.metadata.version("trackgeom")
    assert "__version__" not in trackgeom.__all__
    assert "__version__" in dir(trackgeom)
    pyproject = pathlib.Path(__file__).resolve().parents[2] / "pyproject.toml"
    declared = re.search(r'^version = "([^"]+)"$', pyproject.read_text(), re.MULTILINE)
    assert declared is not None and trackgeom.__version__ == declared.group(1)
