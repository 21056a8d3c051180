// The two entry lists of the file selector and the folder scan that fills them: the folder list
// (places, the folders of the present path, the present folder's subfolders) and the file list
// (the present folder's files with size and modification date), sorted by display text in the
// collation of the names module, the file list optionally by size or date. Entries come from
// heap blocks of 20 reused across scans; each entry's names live in one handle-memory block.
// A scan runs in steps, so that a folder of many thousands of files keeps no caller waiting:
// the names are read first, then made into rows a part per step, and after every step both
// lists hold, in their final order, every row made so far.
#pragma once
#include <cstdint>

#include "foundation/date_stamp.h"
#include "foundation/file_request.h"
#include "foundation/handle_memory.h"
#include "foundation/path_buffer.h"
#include "foundation/status.h"

struct SelectorEntryList;
struct FolderScan;

// Entry flags.
constexpr uint32_t kEntryLevelMask = 0xFF;     // folder list: tree level; else the record's flags
constexpr uint32_t kEntryFileSelected = 0x10;
constexpr uint32_t kEntryMarked = 0x40;        // the display text ends in a mark letter
constexpr uint32_t kEntryKindMask = 0x700;     // folder list: the row's kind
constexpr int kEntryKindShift = 8;
constexpr uint32_t kEntryFolderSelected = 0x800;
constexpr int kEntryFileOrderShift = 8;
constexpr int kEntryFolderOrderShift = 14;

// Folder row kinds.
constexpr uint32_t kFolderSub = 0, kFolderOnPath = 1, kFolderVolume = 2, kFolderHome = 3,
                   kFolderDesktop = 4, kFolderNetwork = 5;

struct SelectorEntry {
  SelectorEntry* next;
  SelectorEntry* previous;
  SelectorEntryList* list;
  uint32_t flags;
  MemHandle name;              // the name block
  const char* display;         // into the name block
  uint32_t display_offset;
};

// The head of a name block.
struct EntryNameHead {
  uint32_t size_word;  // 24-bit value, shift count in the top byte
  DateStamp modified;
};

struct SelectorEntryList {
  SelectorEntry* head;
  SelectorEntry* tail;
  int32_t count;
  int32_t cursor;     // row, -1 none
  int32_t anchor;
  int32_t selected;   // selected rows
};

constexpr int kEntriesPerBlock = 20;
struct EntryBlock {
  EntryBlock* next;
  SelectorEntry entries[kEntriesPerBlock];
};

// Sort columns of the file list.
constexpr int32_t kSortName = 0, kSortSize = 1, kSortDate = 2;

// What a scan works on: the selector's request, its filter flag, its lists and the state the
// scan keeps between scans.
struct DirectoryLists {
  FileRequest* request;
  bool filter_on;
  SelectorEntryList folders;
  SelectorEntryList files;
  EntryBlock* blocks;
  EntryBlock* block_cursor;  // next block to reuse in this scan
  int32_t block_used;        // entries taken from block_cursor
  int32_t sort_column;
  bool descending;
  char previous_path[kPathSize];
  char path_field[kPathSize];  // the path shown; emptied when nothing could be opened
  int32_t list_height, row_height, file_top_row;
  FolderScan* scan;  // the scan under way, or null
  uint32_t scan_shown;  // counts the times a scan put new rows into the lists
};

// Refills both lists from the request's folder (see the selector's behaviour). The folder that
// opened (the request's, else its nearest parent, else the working folder) becomes the request's
// folder in its absolute form, and the path field shows it. With keep_cursor
// the file list's top row is set so that its cursor row stands in the middle. Answers 0, or 8
// when no folder could be opened (both lists empty). The whole scan at once: begin, then steps
// until it ends.
Status scan_directory(DirectoryLists* lists, int keep_cursor);
// Begins a scan: drops one under way, empties both lists, opens the folder as scan_directory
// does and lists the places and the folders of the path. Answers 0 with the scan under way
// (lists->scan set), or 8 when no folder could be opened (both lists empty, no scan).
Status scan_directory_begin(DirectoryLists* lists, int keep_cursor);
// One step of the scan under way: reads names and makes rows until about budget_us microseconds
// have passed (each part of a step takes at least the first few hundred names, so a small
// folder is listed in one step). The first rows made, then those made every tenth of a second
// and the last ones join both lists in their order (scan_shown counts up). A cursor or anchor
// that a caller moved onto a row meanwhile stays on that row. Answers 102 while the scan goes
// on, 0 when it has ended (or none was under way).
Status scan_directory_step(DirectoryLists* lists, int64_t budget_us);
// The progress of the scan under way, 0-255 (0 while the names are read), or -1 when none is.
int32_t scan_directory_progress(const DirectoryLists* lists);
// Drops the scan under way (the rows made so far stay listed).
void scan_directory_stop(DirectoryLists* lists);
// Drops a scan under way and frees every name block and every entry block.
void directory_lists_free(DirectoryLists* lists);

// Selection: 0 deselects every row of the list, -1 inverts, -2 selects all, -3 selects the rows
// sharing the cursor row's prefix. Answers 41487 when the selection changed, else 0.
constexpr int32_t kSelectNone = 0, kScanSelectInvert = -1, kSelectAll = -2, kSelectPrefix = -3;
Status selector_select(DirectoryLists* lists, int32_t operation, bool folder_list);

// Numbers the selected rows of a list 1, 2, 3 ... in list order (selected folders count only
// when they hold a file) and stores the count.
void entry_list_renumber(SelectorEntryList* list, bool folders);

// The raw name of an entry (a file name, or a folder row's full path) and its name head.
const char* entry_raw_name(const SelectorEntry* entry);
const EntryNameHead* entry_head(const SelectorEntry* entry);
SelectorEntry* entry_at(const SelectorEntryList* list, int32_t row);

// The size column: the number and the unit's text id (80 bytes, 82 kB, 84 MB, 86 GB, 88 TB,
// 90 PB); unit 0 shows "-" alone.
void size_column(uint32_t size_word, uint32_t* number, uint32_t* unit_text);
