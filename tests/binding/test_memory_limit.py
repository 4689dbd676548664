"""The memory check before large allocations heeds the container's memory limit (cgroup v1 and
v2) and what is already in use, so that a huge request raises MemoryError instead of getting the
process killed.

The headroom computation itself is tested on fake /proc and /sys trees by the core's C++ tests
(tests/core/test_memory_limit.cpp); here the whole path (MemoryError from a real call) in a real
memory cgroup where the machine lets the tests create one."""

import contextlib
import os
import subprocess
import sys
import tempfile
import textwrap
import uuid

import pytest

GiB = 2**30
MiB = 2**20


def memory_cgroup_parent():
    """A directory where a memory-limited cgroup can be made, with its kind, or None."""
    if not hasattr(os, "geteuid") or os.geteuid() != 0:
        return None
    with open("/proc/self/cgroup") as f:
        lines = f.read().splitlines()
    for line in lines:  # v1: the memory hierarchy
        _, controllers, path = line.split(":", 2)
        if "memory" in controllers.split(","):
            base = "/sys/fs/cgroup/memory" + path.rstrip("/")
            if os.access(base, os.W_OK):
                return base, "v1"
    for line in lines:  # v2, when the memory controller is enabled for children
        _, controllers, path = line.split(":", 2)
        if controllers == "":
            base = "/sys/fs/cgroup" + path.rstrip("/")
            try:
                with open(os.path.join(base, "cgroup.subtree_control")) as f:
                    if "memory" in f.read().split() and os.access(base, os.W_OK):
                        return base, "v2"
            except OSError:
                pass
    return None


CHILD = """\
import os, sys
with open(sys.argv[1], "w") as f:
    f.write(str(os.getpid()))
from trackgeom import Path2D, ResamplingMethod
p = Path2D(points=[[0.0, 0.0], [1.0, 1.0]])
assert len(p.resampled_path(ResamplingMethod.by_number_points(2_000_000)).points_np) == 2_000_000
try:
    p.resampled_path(ResamplingMethod.by_number_points(100_000_000))  # 4 GB
except MemoryError:
    print("MemoryError")
else:
    print("built")
"""


@contextlib.contextmanager
def memory_limited_cgroup(limit):
    """A new memory cgroup limited to `limit` bytes: (its cgroup.procs file, its usage file). Skips
    the test where none can be made."""
    found = memory_cgroup_parent()
    if found is None:
        pytest.skip("no writable memory cgroup here (needs root and a cgroup memory controller)")
    base, kind = found
    group = os.path.join(base, "trackgeom-test-" + uuid.uuid4().hex[:8])
    try:
        os.mkdir(group)
    except OSError as e:
        pytest.skip(f"cannot create a cgroup: {e}")
    try:
        limit_file, usage_file = (
            ("memory.limit_in_bytes", "memory.usage_in_bytes")
            if kind == "v1"
            else ("memory.max", "memory.current")
        )
        with open(os.path.join(group, limit_file), "w") as f:
            f.write(str(limit))
        yield os.path.join(group, "cgroup.procs"), os.path.join(group, usage_file)
    finally:
        try:
            os.rmdir(group)
        except OSError:
            pass


def test_huge_request_in_a_memory_limited_cgroup_raises_memory_error():
    with memory_limited_cgroup(GiB) as (procs, _):
        result = subprocess.run(
            [sys.executable, "-c", textwrap.dedent(CHILD), procs],
            capture_output=True,
            text=True,
            timeout=300,
            cwd=tempfile.gettempdir(),
        )
    assert result.returncode == 0, f"child ended with {result.returncode}: {result.stderr[-2000:]}"
    assert result.stdout.split() == ["MemoryError"]


# Large blocks freed by dropped results are kept for reuse, up to 128 MiB. Under a memory limit they
# must not make a request fail that would fit without them: the allocator gives them back and
# tries again. The child drops two results of 64 MiB each, which leaves 128 MiB kept, and then makes
# requests that fit under the limit only without those blocks: a path's NumPy array, and a path
# of its own. Run under a limit on the address space (a failed mapping), and in a memory cgroup
# where the machine allows one (the check against the group's headroom).
KEPT_BLOCKS_CHILD = """\
import gc, os, resource, sys
from trackgeom import Path2D, ResamplingMethod
MiB = 2**20
line = Path2D(points=[[0.0, 0.0], [1.0, 1.0]])

def path_of(bytes):
    return line.resampled_path(ResamplingMethod.by_number_points(bytes // 16))

def drop_two_results():
    a = path_of(64 * MiB)
    b = path_of(64 * MiB)
    del a, b
    gc.collect()  # PyPy frees objects in its collections

path_of(MiB).points_np  # everything loaded (NumPy too) before the limit is set
if sys.argv[1] == "address-space":
    with open("/proc/self/status") as f:
        size = next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmSize:"))
    resource.setrlimit(resource.RLIMIT_AS, (size + 256 * MiB, resource.getrlimit(resource.RLIMIT_AS)[1]))
    array_bytes, path_bytes = 80 * MiB, 160 * MiB
else:
    with open(sys.argv[2], "w") as f:
        f.write(str(os.getpid()))
    with open(sys.argv[3]) as f:
        used = int(f.read())
    free = int(sys.argv[4]) - used - 96 * MiB
    array_bytes, path_bytes = free // 3, free

kept_path = path_of(array_bytes)
drop_two_results()
print("array", kept_path.points_np.nbytes == array_bytes // 16 * 16)
del kept_path
gc.collect()
drop_two_results()
print("path", type(path_of(path_bytes)).__name__)
"""


def run_kept_blocks_child(*args):
    result = subprocess.run(
        [sys.executable, "-c", KEPT_BLOCKS_CHILD, *args],
        capture_output=True,
        text=True,
        timeout=300,
        cwd=tempfile.gettempdir(),
    )
    assert result.returncode == 0, f"child ended with {result.returncode}: {result.stderr[-2000:]}"
    assert result.stdout.split("\n") == ["array True", "path Path2D", ""]


def test_kept_blocks_are_given_back_under_an_address_space_limit():
    if not sys.platform.startswith("linux") or os.environ.get("TRACKGEOM_SANITIZED"):
        pytest.skip("needs Linux; AddressSanitizer reserves address space of its own")
    run_kept_blocks_child("address-space")


def test_kept_blocks_are_given_back_in_a_memory_limited_cgroup():
    limit = 768 * MiB
    with memory_limited_cgroup(limit) as (procs, usage):
        run_kept_blocks_child("cgroup", procs, usage, str(limit))
