// Places in the source tree the tests were built from: data files and model scripts are found
// there whatever folder a test runs in.
#pragma once
#include <string>

#ifndef TAMLO_SOURCE_DIR
#error "TAMLO_SOURCE_DIR must name the source tree"
#endif

// The folder of one test suite's own files, e.g. test_folder("compositor").
inline std::string test_folder(const char* folder) { return std::string(TAMLO_SOURCE_DIR) + "/tests/" + folder; }
