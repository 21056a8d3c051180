// Numbers of the program's temporary files (picture swap, undo swap, writers' scratch files).
// A number is unique among the temporary files of the running program, and its file is created
// exclusively when the number is handed out, so two running programs of the same user never
// share a file: a number whose file already exists is passed over. The numbers in use are bits
// of bitmap blocks of 32,000 numbers; the list grows and shrinks at its end only.
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kTempNumbersPerBlock = 32000;

// The lowest free number whose file could be created exclusively (mode 0664, an empty file);
// 0 when no number can be had (no memory for a new block).
uint32_t temp_file_id_alloc();
// Gives a number back, deleting its file first when asked. 0, numbers not in use and numbers
// beyond the last block change nothing.
void temp_file_id_free(uint32_t number, int remove_file);
void temp_file_release(uint32_t number);

// Opens the file of a number handed out by temp_file_id_alloc for writing (emptied) or reading;
// symbolic links are not followed and no file is created. -1 when it cannot be opened.
int temp_file_open_write(uint32_t number);
int temp_file_open_read(uint32_t number);

// Rewriting a number's file without ever leaving it cut: the new content goes to a file beside
// it (opened here, emptied; -1 when it cannot be made), and temp_file_replace_finish renames it
// over the number's file when complete is set and every write succeeded (0), else deletes it
// and leaves the old file as it was (1008).
int temp_file_replace_open(uint32_t number);
Status temp_file_replace_finish(uint32_t number, int fd, bool complete);

// The temporary folder claimed for this station's user number for a run: a lock file of that
// number in the folder, held exclusively, shows that no other running program names its
// temporary files there with the same number (a cache folder may be shared by programs on other
// data trees, whose user numbers are their own). With the claim, the numbered temporary files of
// that number in the folder, and the files beside them that a rewrite writes, were left by runs
// that did not end (killed, crashed) and nothing reads them again: they are removed, as long as
// this process has handed out no number yet. Files of other numbers are never touched. Answers
// the lock's descriptor, or -1 without a user number or when the lock is held elsewhere.
int temp_folder_claim();
void temp_folder_release(int descriptor);

// The number of bitmap blocks in the list (for checks).
uint32_t temp_file_block_count();
