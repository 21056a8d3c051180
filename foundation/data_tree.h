// The data tree: every file the program keeps outside user-chosen places lives under a root and
// is named by four-character tags. A directory tag ('LANG', 'MOVD', ...) names a folder, a file
// tag ('UCNF', 'GCNF', ...) or a numeric code names a file in it. This module keeps the roots
// (program folder, data root, temporary folder, four extra movie roots), the per-user override
// folders, builds the paths (bounded: a result that does not fit its buffer is refused), creates
// the tree and the default GUI configuration at first run, and runs the update package file.
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/path_buffer.h"
#include "foundation/status.h"
#include "foundation/tag.h"

struct TagEntry {
  Tag tag;  // 0 ends a table
  const void* value;
};

// Replaces a leading '~' (alone or with a user name) in place. Answers 41487 when the path is
// done (expanded, or without a leading '~' and left as it was), 0 when the result would not fit
// 256 bytes (the path is then unchanged).
Status expand_home(char* path);
// The same within a buffer of the given capacity.
Status expand_home_in(char* path, uint32_t capacity);

// The default folder of a directory tag under its root; answers the end of the text, or null
// when the tag is unknown or the path does not fit 256 bytes (the buffer then holds "").
char* tagged_path(char* buffer, Tag tag);
// The folder of a tag honouring the overrides and the tags 'BASE' and 'PROG'. 0, or 8 when the
// tag is unknown or the path does not fit.
Status tag_dir_get(char* buffer, Tag tag);
// The folder of a directory tag and the file name of a code. 0, or 8 as above.
Status tagged_file_path(char* buffer, Tag dir_tag, uint32_t code);
// Writes the file name of a code at buffer (at most 9 bytes with the terminator): four upper-case
// letters give their lower-case form, any other code eight letters 'a'-'p', lowest nibble first.
// Answers the end of the text.
char* tag_file_name(char* buffer, uint32_t code);
const void* tag_table_find(const TagEntry* table, Tag tag);

Status lang_file_path(char* buffer, Tag language, Tag set_tag);
// The same file as shipped beside the program ("var/langs/" of the folder the program was found
// in), which a data root that was never started lacks. 0, or 8 when that folder is unknown or
// the path does not fit.
Status shipped_lang_file_path(char* buffer, Tag language, Tag set_tag);
Status oper_file_path(char* buffer, uint32_t code1, uint32_t code2);
// 'CHAR' folder + name + ".cst"; with no name "utf-8" on a UTF-8 display, else "8859-" and the
// ISO 8859 part of the languages. Answers 1 when the display takes UTF-8, else 0; the buffer
// holds "" when the path does not fit.
int charmap_file_path(char* buffer, const char* name);
Status theme_file_path(char* buffer, const char* name);
Status shader_file_path(char* buffer, const char* name);
Status script_file_path(char* buffer, const char* name);

// Movie folders and the object files in them. Buffers hold kMoviePathSize bytes.
Status movie_dir_path(char* buffer, const char* spec, uint32_t object_id);
Status object_file_path(char* buffer, const char* spec, uint32_t object_id, uint32_t name_code,
                        int32_t mode);
Status movie_dir_create(uint32_t object_id);
void movie_dir_remove(uint32_t object_id);
int32_t movie_dir_id(const char* name);
uint32_t object_file_id(const char* name, int32_t* kind_out);

// The real user's name (at most 31 characters), with "@host" when asked and room is left.
Status user_name(char* buffer, int with_host);
// Appends the per-user / per-host / master suffix of a configuration file, or stores a mode when
// path is null. 0 when a suffix was appended, 41487 when none, 8 when it would not fit.
Status config_variant_suffix(char* path, int32_t mode);
// Both variant modes back to 0 (as at start).
void config_variant_reset();

// The least file-creation mask of the program: others never write.
constexpr unsigned kGroupShareMask = 002;

// Start-up: sets the file-creation mask so that the group keeps reading and writing what the
// program makes (the user's mask for others stays, at least kGroupShareMask); finds the program
// folder (from /proc/self/exe, else the first argument and PATH), makes it the working
// directory and checks the 'DEFA' folder. 0, or 8 when the data tree is missing.
// The log opens after the command line (program_log_open), which may move the program
// folder to a data root: nothing is written beside the program before that.
Status app_dir_locate(char* const* argv);
// After the command line: when it gave a data root, which is then the program folder, makes
// that folder when it is missing, enters it and checks its data tree. 0, or 8 when the tree is
// missing (a first run there).
Status data_root_enter();
// Opens the log "tamlodbg" in the program folder for appending (standard output when it cannot)
// unless the command line already chose a stream; answers the stream.
FILE* program_log_open();
// Sets the program folder from a path to the program: the text up to its last '/', a bundle
// folder "X.app/Contents/MacOS/" cut back to the folder holding the bundle; "./" when empty.
void program_folder_set_from(const char* program_path);
void data_root_set(const char* text, int from_command_line);
void extra_root_set(const char* text, int root_number);
// Clears the overrides and the variant modes, completes a data tree that was found (never
// outside the program folder) and takes the per-user folders that exist.
void user_dirs_find();
// Makes the missing folders of the tree under the program folder and, without tree_only, the
// default GUI configuration and the shipped files (charmaps, English help) a tree away from the
// program lacks. 14 before the program folder is known (nothing is made) or when a
// folder cannot be made.
// A failure leaves the path of the folder or file that could not be made in the buffer; a file
// that could not be written whole answers its writer's status (1008).
Status data_tree_create(char* buffer, int tree_only);
// Takes away the tree a first run made and could not finish (the configuration folder with all
// it holds, and the movies folder when it is empty), so that the next start finds no tree and
// sets it up again.
void data_tree_remove();
Status data_tree_reset();
// Writes the installation's default GUI configuration to the descriptor (what the data tree's
// creation puts in its file).
Status default_gui_config_write(int fd);
// The update package's path: the program folder and "mupdate", its first letter replaced by the
// platform letter when one is given. 8 when it does not fit the buffer (kPathSize bytes).
Status update_file_path(char* path, int letter);
// The update package: mode 0 checks its header, 1 installs it (and renames it "mupdated.bak"),
// 2 builds it from the data tree, written beside its place and renamed into place once whole.
// The check's, installer's or builder's status; 8 when the package cannot be opened (modes 0
// and 1), 1008 when it cannot be made or renamed (mode 2).
Status update_file_run(int32_t mode, int letter);

// The roots as they stand (for the modules that show or check them).
const char* program_folder();
// Appends the program folder ("./" when unknown) with a final '/'.
void path_add_program_folder(PathBuffer& path);
const char* data_root();
int data_tree_missing();
