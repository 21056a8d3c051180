// The command-line actions that end the run (-s, -g, -u, -r, -j, -m, -t), the level counts of -k
// and -x, and the object options of external scene editing (-a, -e). Each action answers whether
// it did its job; a failure is told on standard output, where the action prints its answer, and
// the run ends with status 1.
#pragma once
#include <cstdint>

struct XsheetRecord;

// Writes the present language's texts as a language file; false when no file is named or it
// could not be written.
bool action_save_texts(const char* path, bool with_english);
// Exports the manual as HTML; false when it could not be written.
bool action_manual(const char* language, const char* path);
// Builds the update package of the platform letter (0 for none); false when the letter is not
// a letter, the data tree's language folder cannot be read or the package cannot be written.
bool action_update_package(char platform_letter);
// Checks the files after the option at index option (from the last argument back); mode 1
// resolves keys through the base set. False when a file does not open (the report of the files
// read before it is printed).
bool action_language_check(int argc, char* const* argv, int option, bool base_keys);
// Converts the one source file named on the command line into a native picture data file.
bool action_convert(int argc, char* const* argv);
// Prints the default movie folder of the movie id; false without a number.
bool action_movie_path(const char* number);
// The speed test at the width and height given (either may be null: the default); false when a
// size given is not a whole number or the test could not run.
bool action_speed_test(const char* width, const char* height);
// Reads the level count of -k or -x (option is its letter) into *count; false, told, when the
// text is not a count of levels.
bool action_level_count(char option, const char* text, int32_t* count);
void action_add_object(XsheetRecord* xsheet, const char* path);
void action_empty_object(XsheetRecord* xsheet, char kind, const char* name);
