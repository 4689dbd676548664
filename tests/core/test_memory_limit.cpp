// The memory left to the process: the machine's available memory and the limits of its memory
// control group and the group's ancestors (cgroup v1 and v2), read from a fake root.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "helpers.hpp"
#include "runtime/memory_limit.hpp"

namespace tg::test {
namespace {

namespace fs = std::filesystem;

// Tests memory_headroom against fake roots of proc and sys files, each built by FakeRoot from a
// map of relative paths to contents. In the cases, headroom is the limit minus usage, with
// reclaimable file cache not counted as usage, and the tightest value over the group and its
// ancestors wins. Usage past the limit gives 0. With no limit the result is the machine's
// available memory plus free swap, and with nothing readable it is SIZE_MAX.
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t GiB = std::size_t{1} << 30;

using Files = std::map<std::string, std::string>;

// A fresh folder below the system's temporary folder, removed again at the end of the case.
class FakeRoot {
 public:
  // Each root is named from the process id and a per-process counter, so cases in one run get
  // distinct folders. remove_all first clears anything left under that name, then each file's
  // parent folders are made before it is written.
  explicit FakeRoot(const Files& files) {
    static int count = 0;
    path_ = fs::temp_directory_path() /
            ("trackgeom-headroom-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    fs::remove_all(path_);
    fs::create_directories(path_);
    for (const auto& [name, text] : files) {
      const fs::path file = path_ / name;
      fs::create_directories(file.parent_path());
      std::ofstream(file) << text;
    }
  }
  ~FakeRoot() { fs::remove_all(path_); }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// Sizes are in kB. A large MemTotal and a MemFree of 1 make the results depend on MemAvailable and
// SwapFree only.
std::string meminfo(std::size_t available_kib, std::size_t swap_free_kib = 0) {
  return "MemTotal:       99999999 kB\nMemFree:        1 kB\nMemAvailable:   " +
         std::to_string(available_kib) +
         " kB\nSwapTotal:      0 kB\nSwapFree:       " + std::to_string(swap_free_kib) + " kB\n";
}

std::string v2_stat(std::size_t file, std::size_t active, std::size_t inactive) {
  return "anon 1000\nfile " + std::to_string(file) + "\nactive_file " + std::to_string(active) +
         "\ninactive_file " + std::to_string(inactive) + "\nshmem 0\n";
}

// The unprefixed fields hold small fixed values and the total_ fields carry the arguments, so the
// v1 case shows which fields are read.
std::string v1_stat(std::size_t file, std::size_t active, std::size_t inactive) {
  return "cache 7\nactive_file 1\ninactive_file 1\ntotal_cache " + std::to_string(file) +
         "\ntotal_active_file " + std::to_string(active) + "\ntotal_inactive_file " +
         std::to_string(inactive) + "\n";
}

std::string n(std::size_t bytes) { return std::to_string(bytes) + "\n"; }

const std::string v2_mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// A tmpfs at /sys/fs/cgroup holding a cgroup2 mount at unified, plus v1 memory and cpu
// controllers.
const std::string hybrid_mounts =
    "25 23 0:22 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "26 25 0:23 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
    "33 25 0:30 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "34 25 0:31 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";
// This cgroup2 root is /kubepods/pod1, so the process path /kubepods/pod1/ctr maps to
// sys/fs/cgroup/ctr, and its parent is the mount point itself.
const std::string namespaced_v2 =
    "40 23 0:26 /kubepods/pod1 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";

TEST_CASE("headroom from fake system files") {
  struct Case {
    const char* name;
    Files files;
    std::size_t expected;
  };
  // Expected values: 1024 - 600 = 424 MiB; 1024 - (900 - 500 of file cache) = 624 MiB; the
  // ancestor's 2 GiB - (1 GiB + 5) = 1 GiB - 5; usage above the limit gives 0; no limit gives 3
  // GiB available + 1 GiB swap free; 512 - 12 = 500 MiB; v1 gives 1024 - (300 - 100) = 824 MiB.
  const Case cases[] = {
      {"v2 limit",
       {{"proc/meminfo", meminfo(16 * GiB / 1024)},
        {"proc/self/mountinfo", v2_mount},
        {"proc/self/cgroup", "0::/app.slice/job\n"},
        {"sys/fs/cgroup/app.slice/job/memory.max", n(GiB)},
        {"sys/fs/cgroup/app.slice/job/memory.current", n(600 * MiB)},
        {"sys/fs/cgroup/app.slice/job/memory.stat", v2_stat(0, 0, 0)},
        {"sys/fs/cgroup/app.slice/memory.max", "max\n"}},
       424 * MiB},
      {"v2 file cache is reclaimable",
       {{"proc/meminfo", meminfo(16 * GiB / 1024)},
        {"proc/self/mountinfo", v2_mount},
        {"proc/self/cgroup", "0::/job\n"},
        {"sys/fs/cgroup/job/memory.max", n(GiB)},
        {"sys/fs/cgroup/job/memory.current", n(900 * MiB)},
        {"sys/fs/cgroup/job/memory.stat", v2_stat(500 * MiB, 100 * MiB, 400 * MiB)}},
       624 * MiB},
      {"v2 tighter ancestor",
       {{"proc/meminfo", meminfo(16 * GiB / 1024)},
        {"proc/self/mountinfo", v2_mount},
        {"proc/self/cgroup", "0::/outer/inner\n"},
        {"sys/fs/cgroup/outer/inner/memory.max", "max\n"},
        {"sys/fs/cgroup/outer/memory.max", n(2 * GiB)},
        {"sys/fs/cgroup/outer/memory.current", n(GiB + 5)}},
       GiB - 5},
      {"v2 over the limit",
       {{"proc/self/mountinfo", v2_mount},
        {"proc/self/cgroup", "0::/job\n"},
        {"sys/fs/cgroup/job/memory.max", n(GiB)},
        {"sys/fs/cgroup/job/memory.current", n(GiB + 4096)}},
       0},
      {"v2 no limit: the machine's available memory and free swap",
       {{"proc/meminfo", meminfo(3 * 1024 * 1024, 1024 * 1024)},
        {"proc/self/mountinfo", v2_mount},
        {"proc/self/cgroup", "0::/job\n"},
        {"sys/fs/cgroup/job/memory.max", "max\n"},
        {"sys/fs/cgroup/job/memory.current", "123\n"}},
       4 * GiB},
      {"v2 namespace root mounted",
       {{"proc/meminfo", meminfo(16 * GiB / 1024)},
        {"proc/self/mountinfo", namespaced_v2},
        {"proc/self/cgroup", "0::/kubepods/pod1/ctr\n"},
        {"sys/fs/cgroup/ctr/memory.max", "max\n"},
        {"sys/fs/cgroup/memory.max", n(512 * MiB)},
        {"sys/fs/cgroup/memory.current", n(12 * MiB)}},
       500 * MiB},
      {"v1 hybrid",
       {{"proc/meminfo", meminfo(16 * GiB / 1024)},
        {"proc/self/mountinfo", hybrid_mounts},
        {"proc/self/cgroup", "9:cpu,cpuacct:/x\n4:memory:/docker/abc\n0::/\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", n(8 * GiB)},
        {"sys/fs/cgroup/memory/docker/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", n(GiB)},
        {"sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes", n(300 * MiB)},
        {"sys/fs/cgroup/memory/docker/abc/memory.stat", v1_stat(100 * MiB, 60 * MiB, 40 * MiB)},
        {"sys/fs/cgroup/unified/memory.max", "max\n"}},
       824 * MiB},
      {"nothing readable", {}, SIZE_MAX},
  };
  // Each case gets its own root, removed when root leaves scope at the end of the iteration.
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const FakeRoot root(c.files);
    CHECK(memory_headroom(root.str()) == c.expected);
  }
}

// Reads the real system files through the default root.
TEST_CASE("headroom of this machine is positive") { CHECK(memory_headroom() > 0); }

}  // namespace
}  // namespace tg::test
