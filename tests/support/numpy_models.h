// Runs an independent numpy model script of a test folder: the test writes its cases as JSON,
// the script writes back one line of numbers per expected result ("kind number name values").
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

inline bool numpy_available() {
  return std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") == 0;
}

// Expected values keyed by "kind number name".
using ModelResults = std::map<std::string, std::vector<double>>;

inline ModelResults run_numpy_models(const std::string& script, const std::string& json) {
  const std::string base = testing::TempDir() + "numpy_models_" + std::to_string(getpid());
  {
    std::ofstream in(base + ".json");
    in << json;
  }
  const std::string command = "/usr/bin/python3 " + script + " " + base + ".json " + base + ".txt";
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
