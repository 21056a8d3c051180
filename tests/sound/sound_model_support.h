// Runs the independent numpy models of sound_models.py: the test writes its cases as JSON and
// reads back one line of numbers per expected result.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/sound/sound_fixture.h"

inline bool numpy_available() {
  return std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") == 0;
}

// Expected values keyed by "kind case name".
using ModelResults = std::map<std::string, std::vector<double>>;

inline ModelResults run_sound_models(const std::string& json) {
  const std::string base = testing::TempDir() + "sound_models_" + std::to_string(getpid());
  {
    std::ofstream in(base + ".json");
    in << json;
  }
  const std::string command =
      "/usr/bin/python3 " + source_dir() + "/sound_models.py " + base + ".json " + base + ".txt";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  ModelResults results;
  std::ifstream out(base + ".txt");
  std::string line;
  while (std::getline(out, line)) {
    std::istringstream words(line);
    std::string kind, number, name;
    words >> kind >> number >> name;
    std::vector<double>& values = results[kind + " " + number + " " + name];
    double v;
    while (words >> v) values.push_back(v);
  }
  std::remove((base + ".json").c_str());
  std::remove((base + ".txt").c_str());
  return results;
}

template <typename T>
std::string json_list(const std::vector<T>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out + "]";
}
