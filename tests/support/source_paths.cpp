// The source and build roots of the tests, set by the build.
#include "tests/support/source_paths.h"

const char* tamlo_source_root() { return TAMLO_SOURCE_DIR; }
const char* tamlo_build_root() { return TAMLO_BINARY_DIR; }
const char* tamlo_lsan_suppressions() { return TAMLO_SOURCE_DIR "/tests/lsan.supp"; }
