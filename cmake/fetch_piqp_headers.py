"""Fetch the C++ headers of the PIQP quadratic-program solver for the build.

PIQP's binary wheels carry only its Python extension; its header-only C++ library ships in
the source release on the package index. This script asks pip for that release (pip's own
configuration, index and cache apply) and unpacks its include/ tree.

usage: fetch_piqp_headers.py VERSION SHA256 DEST    ->  DEST/include/piqp/piqp.hpp

The release is compiled into the module, so its SHA-256 is pinned next to its version: a
download that differs is refused before anything is unpacked.
"""

import hashlib
import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile


def main() -> int:
    version, sha256, dest = sys.argv[1], sys.argv[2].lower(), pathlib.Path(sys.argv[3])
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(
            [sys.executable, "-m", "pip", "download", "--quiet", "--no-deps",
             "--no-binary=:all:", "--no-build-isolation", f"piqp=={version}", "--dest", tmp],
            check=True)
        archives = list(pathlib.Path(tmp).glob(f"piqp-{version}.tar.gz"))
        if len(archives) != 1:
            print(f"pip did not provide piqp-{version}.tar.gz", file=sys.stderr)
            return 1
        digest = hashlib.sha256(archives[0].read_bytes()).hexdigest()
        if digest != sha256:
            print(f"piqp-{version}.tar.gz has SHA-256 {digest}, expected {sha256}: refused", file=sys.stderr)
            return 1
        staging = pathlib.Path(tmp) / "unpacked"
        prefix = f"piqp-{version}/"
        with tarfile.open(archives[0]) as tar:
            members = [m for m in tar.getmembers()
                       if m.name.startswith(prefix + "include/") and (m.isfile() or m.isdir())]
            for m in members:
                m.name = m.name[len(prefix):]
            if hasattr(tarfile, "data_filter"):
                tar.extractall(staging, members=members, filter="data")
            else:
                tar.extractall(staging, members=members)
        shutil.rmtree(dest, ignore_errors=True)
        dest.mkdir(parents=True)
        shutil.copytree(staging / "include", dest / "include")
    if not (dest / "include" / "piqp" / "piqp.hpp").is_file():
        print("piqp/piqp.hpp missing from the source release", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
