// The log: the one diagnostic channel. Every module appends fatal errors, errors and remarks to
// the log file, filtered by one global level; errors are echoed to standard error. It also keeps
// the first-run flag, set when a start found no data tree.
#pragma once
#include <cstdio>

void log_fatal(const char* text);
void log_error(const char* text);
void log_remark(const char* text);

// A level of at most 8 becomes the log level (9 and more keep it); a non-null stream becomes the
// log file. Answers the log file in use (null when there is none).
FILE* log_setup(int level, FILE* stream);

void first_run_set(int flag);
int first_run_get();
