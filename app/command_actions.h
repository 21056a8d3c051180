// The command-line actions that end the run (-s, -g, -u, -r, -j, -m, -t) and the object options
// of external scene editing (-a, -e). Action errors are printed to standard output.
#pragma once
#include <cstdint>

struct XsheetRecord;

// Writes the present language's texts as a language file; false (told on standard output) when
// no file is named or it could not be written.
bool action_save_texts(const char* path, bool with_english);
// Exports the manual as HTML; false (told on standard output) when it could not be written.
bool action_manual(const char* language, const char* path);
void action_update_package(char platform_letter);
// Checks the files after the option at index option (from the last argument back); mode 1
// resolves keys through the base set.
void action_language_check(int argc, char* const* argv, int option, bool base_keys);
// Converts the one source file named on the command line into a native picture data file.
void action_convert(int argc, char* const* argv);
void action_movie_path(const char* number);
void action_speed_test(const char* width, const char* height);
void action_add_object(XsheetRecord* xsheet, const char* path);
void action_empty_object(XsheetRecord* xsheet, char kind, const char* name);
