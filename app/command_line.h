// The command-line texts: the version line and the usage text.
#pragma once
#include <cstdio>

void print_version(FILE* out);
void print_usage(FILE* out, const char* program);
