#pragma once
// The name under which the program holding a key is found, for the platforms'
// single-instance services: the same key gives the same name in every build and run.

#include <cstdint>
#include <cstdio>
#include <string>

namespace velmo::platform {

inline std::string instance_name(const std::string& key) {
  // FNV-1a: short, stable, and no wider than any system's name limit.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "velmo-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace velmo::platform
