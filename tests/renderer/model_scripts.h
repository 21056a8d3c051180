// The path of a numpy model script of the renderer tests, from the source tree the tests were
// built from (so it holds whatever folder ctest runs them in).
#pragma once
#include <string>

#include "tests/support/source_paths.h"

inline std::string renderer_model_script(const char* name) { return test_folder("renderer") + "/" + name; }
