// Runs mask_check.py on a plane before and after an operation; skips when numpy or scipy is
// missing (scripts/setup installs them).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/source_paths.h"

inline bool scipy_available() {
  return std::system("/usr/bin/python3 -c 'import numpy, scipy' 2>/dev/null") == 0;
}

// The folder of the paint tests' scripts.
inline std::string mask_check_dir() { return test_folder("paint"); }

// Answers the script's exit status (0 when everything agrees).
inline int mask_check(const std::string& mode, int32_t w, int32_t h, const std::vector<uint8_t>& before,
                      const std::vector<uint8_t>& after, const std::vector<int64_t>& args) {
  const char* out_dir = std::getenv("TAMLO_TEST_OUTPUT");
  const std::string base = std::string(out_dir ? out_dir : "/tmp") + "/mask_check_" + std::to_string(::getpid());
  const std::string a = base + "_before.bin", b = base + "_after.bin";
  for (const auto& [path, data] : {std::pair{a, &before}, std::pair{b, &after}}) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(data->data(), 1, data->size(), f);
    std::fclose(f);
  }
  std::string command = "/usr/bin/python3 " + mask_check_dir() + "/mask_check.py " + mode + " " + std::to_string(w) +
                        " " + std::to_string(h) + " " + a + " " + b;
  for (int64_t v : args) command += " " + std::to_string(v);
  const int status = std::system(command.c_str());
  std::remove(a.c_str());
  std::remove(b.c_str());
  return status;
}
