// The SWF tests' own reader of written files: the command that runs swf_walk.py (its JSON goes
// to standard output), and whether python3 is there to run it.
#pragma once
#include <string>

#include "tests/support/image_tools.h"

inline std::string swf_walker() { return support_script("../formats/swf_walk.py"); }

inline bool python_present() { return shell("/usr/bin/python3 -c 1") == 0; }
