// The path of a numpy model script of the renderer tests, from the source tree the tests were
// built from (so it holds whatever folder ctest runs them in).
#pragma once
#include <string>

#ifndef TAMLO_SOURCE_DIR
#error "TAMLO_SOURCE_DIR must name the source tree"
#endif

inline std::string renderer_model_script(const char* name) {
  return std::string(TAMLO_SOURCE_DIR) + "/tests/renderer/" + name;
}
