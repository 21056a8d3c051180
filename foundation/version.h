// The program's identity, fixed at build time.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr const char* kProductName = "Tamlo Animation";
constexpr const char* kVersion = "26MAR";
constexpr const char* kBuildNumber = "260324";
constexpr const char* kPlatform = "linux";
constexpr const char* kProcessor = "x86-64";

// The version line, as -v prints it and the About window shows it: product, version, build
// number and platform.
inline void version_line(char* out, size_t capacity) {
  std::snprintf(out, capacity, "%s %s (build %s) %s-%s", kProductName, kVersion, kBuildNumber,
                kPlatform, kProcessor);
}
