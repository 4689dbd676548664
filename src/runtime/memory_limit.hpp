// How much more memory the process can take before the kernel, or the memory limit of the
// container (control group) it runs in, kills it.
#pragma once

#include <cstddef>
#include <string>

namespace tg {

// The smallest of:
// - the machine's available memory (MemAvailable plus free swap, from /proc/meminfo);
// - for the process's memory control group and each of its ancestors that has a limit (cgroup v2
//   memory.max, or v1 memory.limit_in_bytes), the limit minus what the group already uses
//   (memory.current / memory.usage_in_bytes) not counting its file cache, which the kernel
//   reclaims before it kills anything.
// SIZE_MAX when none of these can be read (not Linux, no /proc). `root` is put in front of every
// path read: "" for the running system, a directory with the same layout for tests.
std::size_t memory_headroom(const std::string& root = "");

}  // namespace tg
