// The command line: the usage text and the version line, the language id rule, the level counts
// of -k and -x, and the first pass over the arguments (log, language and working-directory
// options, and the action flag that suppresses the start-up progress window).
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/tag.h"

void print_version(FILE* out);
void print_usage(FILE* out, const char* program);

// The language id of an option argument: its first four characters upper-cased when all are
// letters A-Z ("XXXX" stands for English); 0 otherwise.
Tag language_id_from(const char* text);
// A whole number of an option: the text read with strtol in base 0 (0x hexadecimal, a leading 0
// octal) to its end. False for an empty text, one with anything after the digits, or a number
// outside the signed 32-bit range.
bool option_number_read(const char* text, int32_t* value);
// A level count of -k or -x: a larger number than 16 is taken as 16, a negative one as it is (a
// new scene then has no levels). False (and *count left alone) for a text that is no number.
bool level_count_read(const char* text, int32_t* count);
// The first pass: sets the log level and log stream, forces the language, sets the working
// directory override; answers whether an option that ends the run was met.
bool command_line_first_pass(int argc, char* const* argv);
// Answers the options that need no display and no module: when the first option that ends the
// run is -h (-H, -?, --) or -v (-V), prints the usage or the version to out and answers true.
bool command_line_answer_alone(int argc, char* const* argv, FILE* out);
