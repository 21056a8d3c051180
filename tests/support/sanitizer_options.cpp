// Default sanitizer options of every test program (the environment can still override them):
// leaks are fatal except those of the system libraries listed in the suppressions file. The
// options are read while the sanitizer starts, before any constructor runs, so they are literals.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:abort_on_error=0:allocator_may_return_null=1";
}

extern "C" const char* __lsan_default_options() {
  return "suppressions=" TAMLO_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
