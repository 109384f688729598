#include "memory_room.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

namespace coopt {
namespace {

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// The number after "<key>" on a line of /proc/meminfo, in bytes.
std::size_t meminfo_bytes(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  std::size_t kib = 0;
  std::string unit;
  while (in >> name >> kib) {
    std::getline(in, unit);
    if (name == key) return kib * 1024;
  }
  return NONE;
}

// One number in a file of the control group's ("max" is none).
std::size_t cgroup_number(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text == "max") return NONE;
  try {
    return static_cast<std::size_t>(std::stoull(text));
  } catch (...) {
    return NONE;
  }
}

// What a control group allows beyond its use, from its limit and usage
// files; none when they cannot be read.
std::size_t room_in(const std::string& directory, const char* limit, const char* usage) {
  const std::size_t most = cgroup_number(directory + "/" + limit);
  const std::size_t used = cgroup_number(directory + "/" + usage);
  if (most == NONE || used == NONE) return NONE;
  return most > used ? most - used : 0;
}

// What the process's control group allows beyond its use: version 2
// ("0::<path>") or version 1's memory controller ("<n>:memory:<path>"),
// whose path a container may show from outside while its own group is
// mounted at the root.
std::size_t cgroup_room() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::size_t room = NONE;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) {
      room = std::min(room, room_in("/sys/fs/cgroup" + line.substr(3), "memory.max",
                                    "memory.current"));
      continue;
    }
    const std::size_t at = line.find(":memory:");
    if (at == std::string::npos) continue;
    const std::string root = "/sys/fs/cgroup/memory";
    std::size_t group = room_in(root + line.substr(at + 8), "memory.limit_in_bytes",
                                "memory.usage_in_bytes");
    if (group == NONE) group = room_in(root, "memory.limit_in_bytes", "memory.usage_in_bytes");
    room = std::min(room, group);
  }
  return room;
}

// What the address-space limit leaves beyond the space mapped now.
std::size_t address_space_room() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return NONE;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmSize:", 0) != 0) continue;
    const std::size_t mapped = static_cast<std::size_t>(std::stoull(line.substr(7))) * 1024;
    const std::size_t most = static_cast<std::size_t>(limit.rlim_cur);
    return most > mapped ? most - mapped : 0;
  }
  return NONE;
}

}  // namespace

std::size_t memory_room() {
  return std::min({meminfo_bytes("MemAvailable:"), cgroup_room(), address_space_room()});
}

}  // namespace coopt
