// The log file, its level and the first-run flag.
#include "foundation/log.h"

namespace {
int g_level = 3;
FILE* g_file = nullptr;
int g_first_run = 0;

// Both formats must hold exactly one %s; the text is passed as an argument, so percent signs in it
// print as they are.
void log_line(int least, const char* file_format, const char* echo_format, const char* text) {
  if (g_level < least) return;
  if (!text) text = "";
  if (g_file) {
    std::fprintf(g_file, file_format, text);
    std::fflush(g_file);
  }
  // The echo is also written when there is no log file, but skipped when the log is standard
  // output.
  if (echo_format && g_file != stdout) std::fprintf(stderr, echo_format, text);
}
}  // namespace

void log_fatal(const char* text) { log_line(1, "Fatal  : %s\n", "Fatal error: %s\n", text); }
void log_error(const char* text) { log_line(2, "Error  : %s\n", "%s\n", text); }
void log_remark(const char* text) { log_line(3, "Remark : %s\n", nullptr, text); }

// log_setup(9, nullptr) changes nothing and just answers the current file.
FILE* log_setup(int level, FILE* stream) {
  if (level <= 8) g_level = level;
  if (stream) g_file = stream;
  return g_file;
}

void first_run_set(int flag) {
  g_first_run = flag;
  // The flag is stored whatever its value; the remark needs exactly 1.
  if (flag == 1 && g_level >= 3 && g_file) {
    std::fprintf(g_file, "Remark : %s\n", "Prepared for first running");
    std::fflush(g_file);
  }
}

int first_run_get() { return g_first_run; }
