#include "runtime/memory_limit.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tg {

namespace {

constexpr std::size_t unlimited = static_cast<std::size_t>(-1);

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file holding one number (or "max", which is no limit: nothing).
std::optional<std::size_t> read_number(const std::string& path) {
  const auto text = read_text(path);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  unsigned long long v = 0;
  if (!(in >> v)) return std::nullopt;
  return static_cast<std::size_t>(v);
}

// "key value" lines (memory.stat) or "Key:   value kB" lines (/proc/meminfo).
std::optional<std::size_t> read_field(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const std::size_t after = key.size();
    if (after >= line.size() || (line[after] != ' ' && line[after] != ':' && line[after] != '\t'))
      continue;
    std::istringstream value(line.substr(after + (line[after] == ':' ? 1 : 0)));
    unsigned long long v = 0;
    if (value >> v) return static_cast<std::size_t>(v);
  }
  return std::nullopt;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// Mount points in mountinfo escape blanks, tabs, newlines and backslashes as \ooo.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string digits = s.substr(i + 1, 3);
      if (digits.size() == 3 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

struct Mount {
  std::string root;   // the hierarchy's directory mounted there
  std::string point;  // where
};

// The mount of the cgroup v2 hierarchy (memory_v1 false) or of the v1 hierarchy holding the
// memory controller.
std::optional<Mount> find_mount(const std::string& mountinfo, bool memory_v1) {
  std::istringstream in(mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = split(line, ' ');
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 5 || dash == f.end() || dash + 1 == f.end()) continue;
    const std::string& type = *(dash + 1);
    if (memory_v1) {
      if (type != "cgroup" || dash + 3 >= f.end()) continue;
      const std::vector<std::string> options = split(*(dash + 3), ',');
      if (std::find(options.begin(), options.end(), "memory") == options.end()) continue;
    } else if (type != "cgroup2") {
      continue;
    }
    return Mount{unescape(f[3]), unescape(f[4])};
  }
  return std::nullopt;
}

// Headroom of one control group directory, when it has a memory limit.
std::optional<std::size_t> group_headroom(const std::string& dir) {
  std::optional<std::size_t> limit, usage;
  std::string total_prefix;
  if (const auto max = read_text(dir + "/memory.max")) {  // v2
    if (max->compare(0, 3, "max") == 0) return std::nullopt;
    limit = read_number(dir + "/memory.max");
    usage = read_number(dir + "/memory.current");
  } else {  // v1
    limit = read_number(dir + "/memory.limit_in_bytes");
    usage = read_number(dir + "/memory.usage_in_bytes");
    total_prefix = "total_";
  }
  if (!limit) return std::nullopt;
  std::size_t used = usage.value_or(0);
  // File cache is reclaimed before anything is killed; shared memory is not file cache here.
  if (const auto stat = read_text(dir + "/memory.stat")) {
    auto field = [&](const std::string& key) {
      if (!total_prefix.empty()) {
        if (auto v = read_field(*stat, total_prefix + key)) return *v;
      }
      return read_field(*stat, key).value_or(0);
    };
    const std::size_t cache = field("active_file") + field("inactive_file");
    used -= std::min(used, cache);
  }
  return *limit > used ? *limit - used : 0;
}

std::string parent_of(const std::string& dir) {
  const std::size_t slash = dir.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : dir.substr(0, slash);
}

// The headroom left by the limits of the process's control group and its ancestors, for one
// hierarchy (v2, or the v1 memory hierarchy).
std::size_t hierarchy_headroom(const std::string& root, const std::string& mountinfo,
                               const std::string& cgroups, bool memory_v1) {
  const std::optional<Mount> mount = find_mount(mountinfo, memory_v1);
  if (!mount) return unlimited;
  // "id:controllers:path"; v2 has id 0 and no controllers.
  std::optional<std::string> path;
  std::istringstream in(cgroups);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t a = line.find(':');
    const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    const std::vector<std::string> names = split(controllers, ',');
    const bool match = memory_v1 ? std::find(names.begin(), names.end(), "memory") != names.end()
                                 : line.compare(0, a, "0") == 0 && controllers.empty();
    if (match) path = line.substr(b + 1);
  }
  if (!path) return unlimited;
  // The group's directory below the mount point; outside the mounted part, the mount point.
  std::string relative;
  if (mount->root == "/")
    relative = *path;
  else if (path->compare(0, mount->root.size(), mount->root) == 0 &&
           (path->size() == mount->root.size() || (*path)[mount->root.size()] == '/'))
    relative = path->substr(mount->root.size());
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  if (relative.find("/..") != std::string::npos) relative.clear();

  std::size_t headroom = unlimited;
  std::string rel = relative;
  for (;;) {
    if (const auto h = group_headroom(root + mount->point + rel)) headroom = std::min(headroom, *h);
    if (rel.empty() || rel == "/") break;
    rel = parent_of(rel);
    if (rel == "/") rel.clear();
  }
  return headroom;
}

}  // namespace

std::size_t memory_headroom(const std::string& root) {
  std::size_t headroom = unlimited;
  if (const auto meminfo = read_text(root + "/proc/meminfo")) {
    const auto available = read_field(*meminfo, "MemAvailable");
    if (available) {
      const std::size_t swap = read_field(*meminfo, "SwapFree").value_or(0);
      constexpr std::size_t kib = 1024;
      if (*available + swap <= unlimited / kib) headroom = (*available + swap) * kib;
    }
  }
  const auto mountinfo = read_text(root + "/proc/self/mountinfo");
  const auto cgroups = read_text(root + "/proc/self/cgroup");
  if (mountinfo && cgroups) {
    headroom = std::min(headroom, hierarchy_headroom(root, *mountinfo, *cgroups, false));
    headroom = std::min(headroom, hierarchy_headroom(root, *mountinfo, *cgroups, true));
  }
  return headroom;
}

}  // namespace tg
