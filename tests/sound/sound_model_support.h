// Runs the independent numpy models of sound_models.py: the test writes its cases as JSON and
// reads back one line of numbers per expected result.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/sound/sound_fixture.h"
#include "tests/support/numpy_models.h"

inline ModelResults run_sound_models(const std::string& json) {
  return run_numpy_models(source_dir() + "/sound_models.py", json);
}
