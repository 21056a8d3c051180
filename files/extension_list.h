// Extension lists: the "/"-separated file-name extensions of a format ("tif/tiff", "rle.avi/avi"),
// optionally led by marks: '#' a numbered sequence whose first entry is its list file, '&' a
// whole file name, '%' and '<' marks that matching skips. Which format a name belongs to, whether
// it ends in one of a list's extensions (and replacing that extension), and adding one.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct FileRequest;

// The 1-based index of the format whose list ends the name at its earliest entry (of equal
// entries the earlier format); 0 when none. Formats is a null-terminated array of lists.
int32_t extension_lists_match(const char* name, const char* const* formats);
// The same, with 0 for a null name or formats.
int32_t file_name_format_match(const char* name, const char* const* formats);

// The 1-based number of the first entry of list that ends the name; 0 when none does or the
// replacement would not fit capacity. With a replacement list the extension is replaced by its
// entry number `entry` (1 or less: the first), keeping the name's upper case; an entry that
// does not exist removes the extension with its dot.
int32_t extension_match_replace(char* name, uint32_t capacity, const char* list,
                                const char* replacement, int32_t entry);
// The same, with 0 for a null name or list.
int32_t file_name_extension_match(char* name, uint32_t capacity, const char* list,
                                  const char* replacement, int32_t entry);

// The name of a numbered sequence's list file (a '#' list): a name that ends in one of the
// sequence's frame extensions takes the list file's own extension (the list's first entry)
// instead, so that the list never takes the name of a frame ("seq.png" becomes "seq.ptx"); a
// name in "txt", the text extension some lists also take, stays. True when the name changed.
bool sequence_list_name(char* name, uint32_t capacity, const char* list);

// Appends a dot and at most three letters of the list's first extension to a 256-byte name.
// 14 for a null list; 41487 for a '&' or '#' list when marked lists are not allowed; else 0
// (also when nothing was added because it would not fit).
Status file_name_add_extension(char* name, const char* list, int32_t allow_marked);

// The suggested name the file selector offers: the request's suggested name with the chosen
// format's first extension when it ends in none of that format's; null when there is none to
// offer (empty, or 246 bytes or longer). The text lives in the shared scratch buffer.
const char* file_selector_match_extension(const FileRequest* request);
