"""The memory check before large allocations heeds the container's memory limit (cgroup v1 and
v2) and what is already in use, so that a huge request raises MemoryError instead of getting the
process killed.

The headroom computation is checked on fake /proc and /sys trees through a small driver built
from the core source; the whole path (MemoryError from a real call) in a real memory cgroup where
the machine lets the tests create one."""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import uuid

import pytest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")
UNLIMITED = 2**64 - 1
GiB = 2**30
MiB = 2**20

DRIVER = r"""
#include <cstdio>
#include "runtime/memory_limit.hpp"
int main(int argc, char** argv) { std::printf("%zu\n", tg::memory_headroom(argc > 1 ? argv[1] : "")); }
"""


@pytest.fixture(scope="module")
def headroom_driver(tmp_path_factory):
    compiler = shutil.which("g++") or shutil.which("c++")
    if not compiler or not os.path.exists(os.path.join(SOURCE, "runtime", "memory_limit.cpp")):
        pytest.skip("needs a C++ compiler and the source tree")
    folder = tmp_path_factory.mktemp("driver")
    (folder / "driver.cpp").write_text(DRIVER)
    exe = str(folder / "headroom")
    subprocess.run([compiler, "-std=c++20", "-O1", "-I", SOURCE, str(folder / "driver.cpp"),
                    os.path.join(SOURCE, "runtime", "memory_limit.cpp"), "-o", exe], check=True)
    return lambda root: int(subprocess.run([exe, str(root)], capture_output=True, text=True, check=True).stdout)


def meminfo(available_kib, swap_free_kib=0):
    return (f"MemTotal:       99999999 kB\nMemFree:        1 kB\nMemAvailable:   {available_kib} kB\n"
            f"SwapTotal:      0 kB\nSwapFree:       {swap_free_kib} kB\n")


V2_MOUNT = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n"
HYBRID_MOUNTS = ("25 23 0:22 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
                 "26 25 0:23 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
                 "33 25 0:30 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
                 "34 25 0:31 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n")
NAMESPACED_V2 = "40 23 0:26 /kubepods/pod1 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"

V2_STAT = "anon 1000\nfile {file}\nactive_file {active}\ninactive_file {inactive}\nshmem 0\n"
V1_STAT = ("cache 7\nactive_file 1\ninactive_file 1\n"
           "total_cache {file}\ntotal_active_file {active}\ntotal_inactive_file {inactive}\n")

# Each case: files relative to the fake root, and the expected headroom.
CASES = {
    "v2-limit": ({
        "proc/meminfo": meminfo(16 * GiB // 1024),
        "proc/self/mountinfo": V2_MOUNT,
        "proc/self/cgroup": "0::/app.slice/job\n",
        "sys/fs/cgroup/app.slice/job/memory.max": f"{GiB}\n",
        "sys/fs/cgroup/app.slice/job/memory.current": f"{600 * MiB}\n",
        "sys/fs/cgroup/app.slice/job/memory.stat": V2_STAT.format(file=0, active=0, inactive=0),
        "sys/fs/cgroup/app.slice/memory.max": "max\n",
    }, 424 * MiB),
    "v2-file-cache-is-reclaimable": ({
        "proc/meminfo": meminfo(16 * GiB // 1024),
        "proc/self/mountinfo": V2_MOUNT,
        "proc/self/cgroup": "0::/job\n",
        "sys/fs/cgroup/job/memory.max": f"{GiB}\n",
        "sys/fs/cgroup/job/memory.current": f"{900 * MiB}\n",
        "sys/fs/cgroup/job/memory.stat": V2_STAT.format(file=500 * MiB, active=100 * MiB, inactive=400 * MiB),
    }, 624 * MiB),
    "v2-tighter-ancestor": ({
        "proc/meminfo": meminfo(16 * GiB // 1024),
        "proc/self/mountinfo": V2_MOUNT,
        "proc/self/cgroup": "0::/outer/inner\n",
        "sys/fs/cgroup/outer/inner/memory.max": "max\n",
        "sys/fs/cgroup/outer/memory.max": f"{2 * GiB}\n",
        "sys/fs/cgroup/outer/memory.current": f"{GiB + 5}\n",
    }, GiB - 5),
    "v2-over-the-limit": ({
        "proc/self/mountinfo": V2_MOUNT,
        "proc/self/cgroup": "0::/job\n",
        "sys/fs/cgroup/job/memory.max": f"{GiB}\n",
        "sys/fs/cgroup/job/memory.current": f"{GiB + 4096}\n",
    }, 0),
    "v2-no-limit-machine-available": ({
        "proc/meminfo": meminfo(3 * 1024 * 1024, 1024 * 1024),
        "proc/self/mountinfo": V2_MOUNT,
        "proc/self/cgroup": "0::/job\n",
        "sys/fs/cgroup/job/memory.max": "max\n",
        "sys/fs/cgroup/job/memory.current": "123\n",
    }, 4 * GiB),
    "v2-namespace-root-mounted": ({
        "proc/meminfo": meminfo(16 * GiB // 1024),
        "proc/self/mountinfo": NAMESPACED_V2,
        "proc/self/cgroup": "0::/kubepods/pod1/ctr\n",
        "sys/fs/cgroup/ctr/memory.max": "max\n",
        "sys/fs/cgroup/memory.max": f"{512 * MiB}\n",
        "sys/fs/cgroup/memory.current": f"{12 * MiB}\n",
    }, 500 * MiB),
    "v1-hybrid": ({
        "proc/meminfo": meminfo(16 * GiB // 1024),
        "proc/self/mountinfo": HYBRID_MOUNTS,
        "proc/self/cgroup": "9:cpu,cpuacct:/x\n4:memory:/docker/abc\n0::/\n",
        "sys/fs/cgroup/memory/memory.limit_in_bytes": "9223372036854771712\n",
        "sys/fs/cgroup/memory/memory.usage_in_bytes": f"{8 * GiB}\n",
        "sys/fs/cgroup/memory/docker/memory.limit_in_bytes": "9223372036854771712\n",
        "sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes": f"{GiB}\n",
        "sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes": f"{300 * MiB}\n",
        "sys/fs/cgroup/memory/docker/abc/memory.stat": V1_STAT.format(file=100 * MiB, active=60 * MiB,
                                                                      inactive=40 * MiB),
        "sys/fs/cgroup/unified/memory.max": "max\n",
    }, 824 * MiB),
    "nothing-readable": ({}, UNLIMITED),
}


@pytest.mark.parametrize("files, expected", CASES.values(), ids=CASES.keys())
def test_headroom_from_fake_system_files(headroom_driver, tmp_path, files, expected):
    for name, text in files.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    assert headroom_driver(tmp_path) == expected


def test_headroom_of_this_machine_is_positive(headroom_driver):
    assert 0 < headroom_driver("") <= UNLIMITED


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
        limit_file, usage_file = (("memory.limit_in_bytes", "memory.usage_in_bytes") if kind == "v1"
                                  else ("memory.max", "memory.current"))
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
        result = subprocess.run([sys.executable, "-c", textwrap.dedent(CHILD), procs],
                                capture_output=True, text=True, timeout=300, cwd=tempfile.gettempdir())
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
    result = subprocess.run([sys.executable, "-c", KEPT_BLOCKS_CHILD, *args], capture_output=True, text=True,
                            timeout=300, cwd=tempfile.gettempdir())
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
