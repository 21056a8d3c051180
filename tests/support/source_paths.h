// Places in the source and build trees the tests were built from: data files, model scripts
// and the program are found there whatever folder a test runs in. The paths are compiled into
// one small support file, so the test files themselves hold no path of a particular clone.
#pragma once
#include <string>

// The source tree's root, without a closing slash.
const char* tamlo_source_root();
// The build tree's root, without a closing slash.
const char* tamlo_build_root();
// The LeakSanitizer suppressions file of the tests.
const char* tamlo_lsan_suppressions();

// A file or folder of the source tree, given relative to its root ("tests/vector/x.py").
inline std::string source_path(const std::string& relative) {
  return std::string(tamlo_source_root()) + "/" + relative;
}
// The folder of one test suite's own files, e.g. test_folder("compositor").
inline std::string test_folder(const char* folder) { return source_path(std::string("tests/") + folder); }
