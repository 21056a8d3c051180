// The folder scan and the entry lists of the file selector (see directory_scan.h).
#include "files/directory_scan.h"

#include <limits.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "files/extension_list.h"
#include "files/message_texts.h"
#include "files/movie_folder_names.h"
#include "files/rights_file.h"
#include "foundation/data_tree.h"
#include "foundation/dir_access.h"
#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "foundation/platform_name.h"
#include "foundation/text_string.h"

namespace {

constexpr uint32_t kHeadSize = sizeof(EntryNameHead);

void list_empty(SelectorEntryList* list) {
  list->head = list->tail = nullptr;
  list->count = 0;
  list->selected = 0;
}

void names_free(SelectorEntryList* list) {
  for (SelectorEntry* e = list->head; e; e = e->next) {
    mem4_free(e->name);
    e->name = 0;
  }
  list_empty(list);
}

// The next free entry of the blocks, a new block when all are taken; null without memory.
SelectorEntry* entry_take(DirectoryLists* lists) {
  if (!lists->block_cursor || lists->block_used == kEntriesPerBlock) {
    EntryBlock* next = lists->block_cursor ? lists->block_cursor->next : lists->blocks;
    if (!next) {
      next = static_cast<EntryBlock*>(std::calloc(1, sizeof(EntryBlock)));
      if (!next) return nullptr;
      if (lists->block_cursor) lists->block_cursor->next = next;
      else lists->blocks = next;
    }
    lists->block_cursor = next;
    lists->block_used = 0;
  }
  SelectorEntry* e = &lists->block_cursor->entries[lists->block_used++];
  *e = SelectorEntry{};
  return e;
}

// An entry with its name block: head, raw name, display text.
SelectorEntry* entry_make(DirectoryLists* lists, const char* raw, const char* display,
                          const EntryNameHead& head, uint32_t flags) {
  uint32_t raw_length = uint32_t(std::strlen(raw)), display_length = uint32_t(std::strlen(display));
  MemHandle handle = 0;
  auto* block = static_cast<uint8_t*>(mem4_alloc(kHeadSize + raw_length + display_length + 2, &handle));
  if (!block) return nullptr;
  SelectorEntry* e = entry_take(lists);
  if (!e) {
    mem4_free(handle);
    return nullptr;
  }
  std::memcpy(block, &head, kHeadSize);
  std::memcpy(block + kHeadSize, raw, raw_length + 1);
  e->display_offset = kHeadSize + raw_length + 1;
  std::memcpy(block + e->display_offset, display, display_length + 1);
  e->name = handle;
  e->display = reinterpret_cast<const char*>(block + e->display_offset);
  e->flags = flags;
  return e;
}

const char* display_of(const SelectorEntry* e) {
  return static_cast<const char*>(mem4_translate(e->name)) + e->display_offset;
}

void list_set(SelectorEntryList* list, const std::vector<SelectorEntry*>& rows) {
  list_empty(list);
  SelectorEntry* previous = nullptr;
  for (SelectorEntry* e : rows) {
    e->previous = previous;
    e->next = nullptr;
    e->list = list;
    if (previous) previous->next = e;
    else list->head = e;
    previous = e;
  }
  list->tail = previous;
  list->count = int32_t(rows.size());
}

// Display-text order, numbers by value, stable for equal texts.
void sort_by_display(std::vector<SelectorEntry*>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](SelectorEntry* a, SelectorEntry* b) {
    return name_compare(display_of(a), display_of(b), kNameNatural) == kNameBefore;
  });
}

bool date_before(const DateStamp& a, const DateStamp& b) {
  return a.day != b.day ? a.day < b.day : a.second < b.second;
}

// Opens the request's folder, falling back to its parents, then to ".". False when nothing
// opens.
bool folder_open(DirectoryLists* lists, DirAccess* dir) {
  FileRequest* r = lists->request;
  while (dir_op(dir, kDirOpen, r->folder) != STATUS_OK) {
    if (!r->folder[0] || file_request_path(r, kRequestUp) != STATUS_NONE) {
      file_request_path(r, kRequestDot);
      if (dir_op(dir, kDirOpen, r->folder) != STATUS_OK) {
        lists->path_field[0] = 0;
        return false;
      }
      break;
    }
  }
  return true;
}

uint32_t place_kind(const char* name) {
  if (std::strcmp(name, "<desktop>") == 0) return kFolderDesktop;
  if (std::strcmp(name, "<home>") == 0) return kFolderHome;
  if (std::strcmp(name, "<network>") == 0) return kFolderNetwork;
  if (std::strlen(name) == 4 && name[3] == '>') return 0;
  return kFolderVolume;
}

// The folders of the path from the root down to the present folder, and before them the
// places, each at one level more than the row after it.
bool path_rows(DirectoryLists* lists, const char* absolute, std::vector<SelectorEntry*>* rows) {
  EntryNameHead none{};
  std::vector<SelectorEntry*> path;
  char prefix[kPathSize];
  size_t length = std::strlen(absolute);
  // Each '/' that ends a component, and the whole path.
  std::vector<size_t> ends{1};
  for (size_t i = 1; i < length; ++i)
    if (absolute[i] == '/') ends.push_back(i);
  if (length > 1) ends.push_back(length);
  uint32_t level = uint32_t(ends.size());
  for (size_t end : ends) {
    std::memcpy(prefix, absolute, end);
    prefix[end] = 0;
    const char* last = end == 1 ? "/" : std::strrchr(prefix, '/') + 1;
    char display[kPathSize];
    text_unescape(last, display, kPathSize, nullptr);
    uint32_t flags = std::min<uint32_t>(level, 255) | (kFolderOnPath << kEntryKindShift);
    SelectorEntry* e = entry_make(lists, prefix, display, none, flags);
    if (!e) return false;
    path.push_back(e);
    --level;
  }
  // The places: the walk over the desktop, the home folder and the mounted volumes.
  std::vector<SelectorEntry*> places;
  FileRequest walk{};
  std::strcpy(walk.folder, "/");
  std::strcpy(walk.name, "/");
  uint32_t place_level = std::min<uint32_t>(uint32_t(ends.size()) + 1, 255);
  for (int guard = 0; guard < 64; ++guard) {
    Status status = file_request_path(&walk, kRequestWalkUp);
    if (status != STATUS_NONE && status != 10) break;
    uint32_t kind = place_kind(walk.name);
    const char* shown = walk.name;
    if (kind == kFolderDesktop) shown = message_text_or_empty(20595);
    if (kind == kFolderHome) shown = message_text_or_empty(20593);
    if (kind == kFolderNetwork) shown = message_text_or_empty(20597);
    SelectorEntry* e = entry_make(lists, walk.folder, shown, none,
                                  place_level | (kind << kEntryKindShift));
    if (!e) break;
    places.push_back(e);
    if (status == 10 && kind != kFolderDesktop) break;
  }
  file_request_path(&walk, kRequestResetWalk);
  sort_by_display(places);
  rows->insert(rows->begin(), path.begin(), path.end());
  rows->insert(rows->begin(), places.begin(), places.end());
  return true;
}

void renumber(SelectorEntryList* list, bool folders) {
  uint32_t bit = folders ? kEntryFolderSelected : kEntryFileSelected;
  int shift = folders ? kEntryFolderOrderShift : kEntryFileOrderShift;
  uint32_t keep = folders ? (1u << kEntryFolderOrderShift) - 1 : 0xFF;
  int32_t n = 0;
  for (SelectorEntry* e = list->head; e; e = e->next) {
    e->flags &= keep;
    if (e->flags & bit) {
      if (!folders || (e->flags & 0x2000)) e->flags |= uint32_t(n + 1) << shift;
      ++n;
    }
  }
  list->selected = n;
}

// The movie-database names of a scan: in the "movies" folder the movies' names, in a movie
// folder also the scenes' names from its contents cache. Only with the name filter on, for a
// path of more than 5 bytes, and for a user of the owner list.
struct DatabaseNames {
  bool movies_folder = false;  // the present folder is "movies"
  FolderNameTable movies{};
  FolderNameTable scenes{};    // used: the present folder is a movie folder with a cache
  ~DatabaseNames() {
    folder_names_free(&movies);
    folder_names_free(&scenes);
  }
};

bool named(const char* path, size_t end, const char* name) {
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  return end - start == std::strlen(name) && std::strncmp(path + start, name, end - start) == 0;
}

void database_names_read(const DirectoryLists* lists, const char* absolute, DatabaseNames* names) {
  if (!lists->filter_on || std::strlen(lists->request->folder) <= 5) return;
  if (name_list_match(login_name(), nullptr, nullptr) != STATUS_OK) return;
  size_t length = std::strlen(absolute);
  while (length > 1 && absolute[length - 1] == '/') --length;
  if (named(absolute, length, "movies")) {
    names->movies_folder = true;
    movie_names_read(absolute, &names->movies);
    return;
  }
  size_t parent = length;
  while (parent > 0 && absolute[parent - 1] != '/') --parent;
  if (parent < 2 || !named(absolute, parent - 1, "movies")) return;
  char movies[kPathSize];
  std::memcpy(movies, absolute, parent - 1);
  movies[parent - 1] = 0;
  movie_names_read(movies, &names->movies);
  scene_names_read(absolute, &names->scenes);
}

// A blank, the name decoded and, for scenes, the mark letter.
void database_display(const char* name, char mark, char* display) {
  char decoded[kPathSize];
  text_unescape(name, decoded, kPathSize - 3, nullptr);
  size_t length = std::strlen(decoded);
  display[0] = ' ';
  std::memcpy(display + 1, decoded, length);
  if (mark) display[++length] = mark;
  display[length + 1] = 0;
}

// A movie folder "m" + six letters named in the movie list: its display text and flags.
bool movie_folder_shown(const DatabaseNames& names, const char* name, char* display,
                        uint32_t* flags) {
  if (!names.movies_folder) return false;
  int32_t id = movie_dir_id(name);
  if (id < 0) return false;
  const FolderNameRecord* record = folder_name_find(&names.movies, uint32_t(id) >> 8, 0);
  if (!record) return false;
  database_display(folder_name_text(record), 0, display);
  *flags = record->flags;
  return true;
}

char mark_letter(int32_t variant) {
  switch (variant) {
    case 1: case 5: return 'v';
    case 2: case 6: return 'w';
    case 8: return 'x';
    default: return ' ';
  }
}

// A file of a movie folder: -1 left out (the contents cache), 1 a known scene (display text
// and flags set), 0 a plain file.
int scene_file_shown(const DatabaseNames& names, const char* name, char* display, uint32_t* flags) {
  if (!names.scenes.used) return 0;
  int32_t kind = -1;
  uint32_t code = object_file_id(name, &kind);
  if (kind < 0) return 0;
  if (code == 0) return -1;
  const FolderNameRecord* record = folder_name_find(&names.scenes, code, uint8_t(kind));
  if (!record) return 0;
  char mark = mark_letter(kind >> 8);
  database_display(folder_name_text(record), mark, display);
  *flags = record->flags | (mark != ' ' ? kEntryMarked : 0);
  return 1;
}

}  // namespace

void entry_list_renumber(SelectorEntryList* list, bool folders) { renumber(list, folders); }

const char* entry_raw_name(const SelectorEntry* entry) {
  return static_cast<const char*>(mem4_translate(entry->name)) + kHeadSize;
}

const EntryNameHead* entry_head(const SelectorEntry* entry) {
  return static_cast<const EntryNameHead*>(mem4_translate(entry->name));
}

SelectorEntry* entry_at(const SelectorEntryList* list, int32_t row) {
  if (row < 0) return nullptr;
  SelectorEntry* e = list->head;
  while (e && row-- > 0) e = e->next;
  return e;
}

namespace {

// A row made by a scan, with what orders it: its size and date (files) and its place in the
// folder's reading order, which keeps rows of equal order in the order they were read.
struct ScanRow {
  SelectorEntry* entry;
  const uint8_t* key;  // the display text's sort key, or null: compared by name_compare
  uint32_t key_length;
  uint32_t size_word;
  DateStamp modified;
  uint32_t read_order;
};

int key_compare(const ScanRow& a, const ScanRow& b) {
  const int c = std::memcmp(a.key, b.key, std::min(a.key_length, b.key_length));
  if (c != 0) return c < 0 ? kNameBefore : kNameAfter;
  if (a.key_length == b.key_length) return kNameEqual;
  return a.key_length < b.key_length ? kNameBefore : kNameAfter;
}

// The order of a list: display text (numbers by value), for the file list first by size or
// date, then reading order; reversed as a whole when descending. Being a total order, merging
// the rows of each step into those of the steps before gives the order sorting them all at
// once would.
struct RowOrder {
  int32_t column;
  bool descending;
  bool ascending(const ScanRow& a, const ScanRow& b) const {
    if (column == kSortSize && a.size_word != b.size_word) return a.size_word < b.size_word;
    if (column == kSortDate && (a.modified.day != b.modified.day || a.modified.second != b.modified.second))
      return date_before(a.modified, b.modified);
    int c = a.key && b.key ? key_compare(a, b) : name_compare(a.entry->display, b.entry->display, kNameNatural);
    if (c != kNameEqual) return c == kNameBefore;
    return a.read_order < b.read_order;
  }
  bool operator()(const ScanRow& a, const ScanRow& b) const {
    return descending ? ascending(b, a) : ascending(a, b);
  }
};

// Names whose rows a part of a step makes before it looks at the clock, and how often it looks.
constexpr int32_t kStepMinimum = 512;
constexpr int32_t kClockEvery = 64;
// Room for one sort key, and the size of the blocks that hold them.
constexpr uint32_t kKeyCapacity = 640;
constexpr size_t kKeyBlock = 64 * 1024;
// How often the lists take the rows made meanwhile.
constexpr std::chrono::milliseconds kShowEvery(100);

}  // namespace

// A scan under way: the open folder, the names read so far, the rows made from them.
struct FolderScan {
  DirAccess dir{};
  char absolute[kPathSize]{};
  size_t absolute_length = 0;
  size_t slash = 1;  // a '/' joins the folder and a name: not after the root's
  bool filtering = false;
  bool types_trusted = false;  // the folder can be searched: a listed type stands for a description
  bool reading = true;         // names are still being read
  int keep_cursor = 0;
  DatabaseNames names;
  std::vector<char> name_text;    // the names read, each ending in 0
  std::vector<uint32_t> name_at;  // where each name begins in name_text
  std::vector<uint8_t> name_type;
  size_t made = 0;                // names made into rows (or left out)
  std::vector<SelectorEntry*> fixed;  // the places and the folders of the path
  std::vector<ScanRow> folders, files;
  std::vector<ScanRow> fresh_folders, fresh_files;  // made since the lists were last shown
  // The rows' sort keys, in blocks that never move; none when the collation has no keys.
  bool keyed = false;
  std::vector<std::vector<uint8_t>> keys;
  bool shown = false;
  std::chrono::steady_clock::time_point shown_at;
  RowOrder folder_order{kSortName, false}, file_order{kSortName, false};
  // The cursors and anchors as the scan last left them: a value changed since was set by a
  // caller on a row shown, and from then on follows that row through the merges.
  int32_t left[4]{};
  SelectorEntry* followed[4]{};
};

namespace {

int32_t* cursor_values(DirectoryLists* lists, int i) {
  switch (i) {
    case 0: return &lists->files.cursor;
    case 1: return &lists->files.anchor;
    case 2: return &lists->folders.cursor;
    default: return &lists->folders.anchor;
  }
}

void cursors_leave(DirectoryLists* lists) {
  for (int i = 0; i < 4; ++i) lists->scan->left[i] = *cursor_values(lists, i);
}

// The sort key of a row's display text, kept with the scan; a row without one compares by
// name_compare.
void key_take(FolderScan* scan, ScanRow* row) {
  if (!scan->keyed) return;
  uint8_t key[kKeyCapacity];
  const uint32_t length = name_sort_key(row->entry->display, kNameNatural, key, kKeyCapacity);
  if (length == 0) return;
  if (scan->keys.empty() || scan->keys.back().size() + length > scan->keys.back().capacity()) {
    scan->keys.emplace_back();
    scan->keys.back().reserve(std::max<size_t>(kKeyBlock, length));
  }
  std::vector<uint8_t>& block = scan->keys.back();
  row->key = block.data() + block.size();
  row->key_length = length;
  block.insert(block.end(), key, key + length);
}

// Reads names until the folder ends or the step's time is up; false when time is up.
bool names_read(FolderScan* scan, const std::chrono::steady_clock::time_point& end) {
  char name[kPathSize];
  for (int32_t n = 0;; ++n) {
    if (n >= kStepMinimum && n % kClockEvery == 0 && std::chrono::steady_clock::now() >= end)
      return false;
    uint8_t type = DT_UNKNOWN;
    if (dir_next_typed(&scan->dir, name, &type) != STATUS_OK) break;
    size_t length = std::strlen(name);
    // Names that would not fit a path in the folder are not listed.
    if (scan->absolute_length + scan->slash + length >= kPathSize) continue;
    scan->name_at.push_back(uint32_t(scan->name_text.size()));
    scan->name_text.insert(scan->name_text.end(), name, name + length + 1);
    scan->name_type.push_back(type);
  }
  scan->reading = false;
  return true;
}

// Makes rows of the names read until all are made or the step's time is up; false when time is
// up or memory ran out (then the scan ends with the rows made).
bool rows_make(DirectoryLists* lists, FolderScan* scan, std::vector<ScanRow>* folders,
               std::vector<ScanRow>* files, const std::chrono::steady_clock::time_point& end,
               bool* out_of_memory) {
  const FileRequest* r = lists->request;
  char display[kPathSize], joined[kPathSize];
  for (int32_t n = 0; scan->made < scan->name_at.size(); ++n) {
    if (n >= kStepMinimum && n % kClockEvery == 0 && std::chrono::steady_clock::now() >= end)
      return false;
    const size_t at = scan->made++;
    const char* name = scan->name_text.data() + scan->name_at[at];
    const uint8_t type = scan->name_type[at];
    DirAccess describe{};
    Status status;
    if (scan->types_trusted && type == DT_DIR) status = kDirIsFolder;
    else status = dir_describe_in(&scan->dir, name, &describe);
    if (status != kDirIsFolder && status != STATUS_OK) continue;
    // A file's name goes into the request as an internal text, and the rows draw their texts as
    // internal texts: both take the name with its backslashes escaped. A folder's path is opened
    // as it was read.
    char internal[kPathSize];
    if (text_from_platform_name(name, internal, kPathSize) != STATUS_OK) continue;
    std::strcpy(display, internal);
    uint32_t flags = 0;
    const uint32_t order = uint32_t(at);
    if (status == kDirIsFolder) {
      std::memcpy(joined, scan->absolute, scan->absolute_length);
      if (scan->slash) joined[scan->absolute_length] = '/';
      std::strcpy(joined + scan->absolute_length + scan->slash, name);
      movie_folder_shown(scan->names, name, display, &flags);
      SelectorEntry* e = entry_make(lists, joined, display, EntryNameHead{}, flags);
      if (!e) {
        *out_of_memory = true;
        return false;
      }
      folders->push_back(ScanRow{e, nullptr, 0, 0, {}, order});
      key_take(scan, &folders->back());
      continue;
    }
    int shown = scene_file_shown(scan->names, name, display, &flags);
    if (shown < 0) continue;
    if (!scan->names.scenes.used && scan->filtering &&
        extension_lists_match(name, r->extension_lists) == 0)
      continue;
    EntryNameHead head{describe.size_word, {describe.day, uint32_t(describe.second)}};
    SelectorEntry* e = entry_make(lists, internal, display, head, flags);
    if (!e) {
      *out_of_memory = true;
      return false;
    }
    files->push_back(ScanRow{e, nullptr, 0, head.size_word, head.modified, order});
    key_take(scan, &files->back());
  }
  return true;
}

// Merges rows in their order (each step sorts its own) into rows in that order.
void rows_merge(std::vector<ScanRow>* rows, std::vector<ScanRow>* fresh, const RowOrder& order) {
  if (fresh->empty()) return;
  const size_t middle = rows->size();
  rows->insert(rows->end(), fresh->begin(), fresh->end());
  std::inplace_merge(rows->begin(), rows->begin() + std::ptrdiff_t(middle), rows->end(), order);
}

int32_t row_of(const SelectorEntryList& list, const SelectorEntry* wanted) {
  int32_t row = 0;
  for (const SelectorEntry* e = list.head; e; e = e->next, ++row)
    if (e == wanted) return row;
  return -1;
}

// Both lists from the rows: the places and the path's folders before the subfolders.
void lists_show(DirectoryLists* lists, FolderScan* scan) {
  std::vector<SelectorEntry*> rows(scan->fixed);
  rows.reserve(scan->fixed.size() + scan->folders.size());
  for (const ScanRow& row : scan->folders) rows.push_back(row.entry);
  list_set(&lists->folders, rows);
  rows.clear();
  rows.reserve(scan->files.size());
  for (const ScanRow& row : scan->files) rows.push_back(row.entry);
  list_set(&lists->files, rows);
}

void rows_drop(std::vector<ScanRow>* rows) {
  for (const ScanRow& row : *rows) {
    mem4_free(row.entry->name);
    row.entry->name = 0;
  }
  rows->clear();
}

// The rows made since the last showing join the lists in their order; a cursor or anchor that a
// caller moved onto a row since stays on that row. False when memory ran out (the rows not
// shown are dropped).
bool rows_show(DirectoryLists* lists, FolderScan* scan) {
  SelectorEntry** followed = scan->followed;
  for (int i = 0; i < 4; ++i) {
    const int32_t value = *cursor_values(lists, i);
    if (value != scan->left[i]) followed[i] = entry_at(i < 2 ? &lists->files : &lists->folders, value);
  }
  bool merged = true;
  try {
    rows_merge(&scan->folders, &scan->fresh_folders, scan->folder_order);
    scan->fresh_folders.clear();
    rows_merge(&scan->files, &scan->fresh_files, scan->file_order);
    scan->fresh_files.clear();
    lists_show(lists, scan);
  } catch (const std::bad_alloc&) {
    merged = false;
  }
  rows_drop(&scan->fresh_folders);
  rows_drop(&scan->fresh_files);
  for (int i = 0; i < 4; ++i)
    if (followed[i]) *cursor_values(lists, i) = row_of(i < 2 ? lists->files : lists->folders, followed[i]);
  if (lists->files.selected) renumber(&lists->files, false);
  if (lists->folders.selected) renumber(&lists->folders, true);
  cursors_leave(lists);
  ++lists->scan_shown;
  return merged;
}

void scan_end(DirectoryLists* lists) {
  FolderScan* scan = lists->scan;
  if (!scan) return;
  // Rows made and not shown yet belong to no list: they go with the scan.
  rows_drop(&scan->fresh_folders);
  rows_drop(&scan->fresh_files);
  dir_op(&scan->dir, kDirClose, nullptr);
  lists->scan = nullptr;
  delete scan;
}

// What follows the last step: the folder left before is the cursor, the cursor row of a re-sort
// stands in the middle.
void scan_finish(DirectoryLists* lists) {
  const int keep_cursor = lists->scan->keep_cursor;
  scan_end(lists);
  if (lists->previous_path[0]) {
    size_t best = 0;
    int32_t row = 0;
    for (SelectorEntry* e = lists->folders.head; e; e = e->next, ++row) {
      if (((e->flags & kEntryKindMask) >> kEntryKindShift) != kFolderSub) continue;
      const char* raw = entry_raw_name(e);
      size_t length = std::strlen(raw);
      if (length > best && std::strncmp(raw, lists->previous_path, length) == 0) {
        best = length;
        lists->folders.cursor = row;
      }
    }
    if (SelectorEntry* e = entry_at(&lists->folders, lists->folders.cursor)) {
      e->flags |= kEntryFolderSelected;
      lists->folders.selected = 1;
    }
    lists->previous_path[0] = 0;
  }
  if (keep_cursor) {
    int32_t h = lists->row_height > 0 ? lists->list_height / (2 * lists->row_height) : 1;
    lists->file_top_row = lists->files.cursor < h ? 0 : lists->files.cursor - h;
  }
}

}  // namespace

Status scan_directory_begin(DirectoryLists* lists, int keep_cursor) {
  scan_directory_stop(lists);
  names_free(&lists->folders);
  names_free(&lists->files);
  lists->block_cursor = nullptr;
  lists->block_used = 0;
  lists->folders.cursor = -1;
  if (!keep_cursor) lists->files.cursor = -1;
  FileRequest* r = lists->request;
  char saved_folder[kPathSize], saved_name[kPathSize];
  std::memcpy(saved_folder, r->folder, kPathSize);
  std::memcpy(saved_name, r->name, kPathSize);
  auto* scan = new (std::nothrow) FolderScan;
  if (!scan || !folder_open(lists, &scan->dir)) {
    if (scan) dir_op(&scan->dir, kDirClose, nullptr);
    delete scan;
    std::memcpy(r->folder, saved_folder, kPathSize);
    std::memcpy(r->name, saved_name, kPathSize);
    if (!scan) lists->path_field[0] = 0;
    return STATUS_FAILED;
  }
  // The folder is kept and shown in its absolute form: "." or a relative path would leave
  // Parent nothing to climb.
  char absolute[PATH_MAX];
  if (!realpath(r->folder, absolute) || std::strlen(absolute) >= kPathSize)
    std::strcpy(absolute, r->folder);
  std::strcpy(r->folder, absolute);
  std::memcpy(saved_folder, r->folder, kPathSize);
  text_unescape(r->folder, lists->path_field, kPathSize, nullptr);
  std::strcpy(scan->absolute, absolute);
  scan->absolute_length = std::strlen(absolute);
  scan->slash = scan->absolute_length > 0 && absolute[scan->absolute_length - 1] == '/' ? 0 : 1;
  scan->filtering = lists->filter_on && r->extension_lists;
  // Only in a folder that can be searched does every entry listed as a folder describe as one.
  scan->types_trusted = faccessat(dirfd(scan->dir.stream), ".", X_OK, 0) == 0;
  scan->keep_cursor = keep_cursor;
  scan->keyed = name_sort_keys_exist(kNameNatural);
  scan->file_order = RowOrder{lists->sort_column, lists->descending};
  lists->scan = scan;
  try {
    database_names_read(lists, absolute, &scan->names);
    path_rows(lists, absolute, &scan->fixed);
  } catch (const std::bad_alloc&) {
    scan->fixed.clear();
  }
  std::memcpy(r->folder, saved_folder, kPathSize);
  std::memcpy(r->name, saved_name, kPathSize);
  lists_show(lists, scan);
  cursors_leave(lists);
  return STATUS_OK;
}

Status scan_directory_step(DirectoryLists* lists, int64_t budget_us) {
  FolderScan* scan = lists->scan;
  if (!scan) return STATUS_OK;
  const auto now = std::chrono::steady_clock::now();
  const auto end = now + std::chrono::microseconds(budget_us);
  bool more = true, out_of_memory = false;
  std::vector<ScanRow> folders, files;
  try {
    if (scan->reading) more = names_read(scan, end);
    if (more) more = rows_make(lists, scan, &folders, &files, end, &out_of_memory);
    // Sorted a step at a time, so that no showing has more than a merge to do.
    std::stable_sort(folders.begin(), folders.end(), scan->folder_order);
    rows_merge(&scan->fresh_folders, &folders, scan->folder_order);
    folders.clear();
    std::stable_sort(files.begin(), files.end(), scan->file_order);
    rows_merge(&scan->fresh_files, &files, scan->file_order);
    files.clear();
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  rows_drop(&folders);
  rows_drop(&files);
  const bool done = out_of_memory || (!scan->reading && scan->made >= scan->name_at.size());
  // The first rows are shown at once, the later ones together every so often: each showing
  // relinks the whole lists.
  const bool fresh = !scan->fresh_folders.empty() || !scan->fresh_files.empty();
  if (done || (fresh && (!scan->shown || std::chrono::steady_clock::now() - scan->shown_at >= kShowEvery))) {
    if (!rows_show(lists, scan)) out_of_memory = true;
    scan->shown = true;
    scan->shown_at = std::chrono::steady_clock::now();
  }
  if (!done && !out_of_memory) return STATUS_CONTINUE;
  scan_finish(lists);
  return STATUS_OK;
}

int32_t scan_directory_progress(const DirectoryLists* lists) {
  const FolderScan* scan = lists->scan;
  if (!scan) return -1;
  if (scan->reading || scan->name_at.empty()) return 0;
  return int32_t(uint64_t(scan->made) * 255 / scan->name_at.size());
}

void scan_directory_stop(DirectoryLists* lists) { scan_end(lists); }

Status scan_directory(DirectoryLists* lists, int keep_cursor) {
  Status status = scan_directory_begin(lists, keep_cursor);
  if (status != STATUS_OK) return status;
  const int64_t an_hour = int64_t(3600) * 1000 * 1000;
  while (scan_directory_step(lists, an_hour) == STATUS_CONTINUE) {
  }
  return STATUS_OK;
}

void directory_lists_free(DirectoryLists* lists) {
  scan_directory_stop(lists);
  names_free(&lists->folders);
  names_free(&lists->files);
  while (EntryBlock* block = lists->blocks) {
    lists->blocks = block->next;
    std::free(block);
  }
  lists->block_cursor = nullptr;
  lists->block_used = 0;
}

Status selector_select(DirectoryLists* lists, int32_t operation, bool folder_list) {
  SelectorEntryList* list = folder_list ? &lists->folders : &lists->files;
  uint32_t bit = folder_list ? kEntryFolderSelected : kEntryFileSelected;
  bool changed = false;
  auto set = [&](SelectorEntry* e, bool on) {
    bool was = e->flags & bit;
    if (was != on) changed = true;
    e->flags = on ? e->flags | bit : e->flags & ~bit;
  };
  if (operation == kSelectPrefix) {
    SelectorEntry* cursor = entry_at(list, list->cursor);
    if (!cursor) return STATUS_OK;
    char prefix[kPathSize];
    std::strcpy(prefix, entry_raw_name(cursor));
    NumberField field{};
    text_number_find_first(prefix, &field);
    int32_t start = field.start;
    // A dash inside a name separates the number ("shot-1"); it belongs to the prefix.
    if (start > 0 && prefix[start] == '-' && prefix[start - 1] != ' ') ++start;
    if (start >= 0 && start < int32_t(std::strlen(prefix))) prefix[start] = 0;
    size_t length = std::strlen(prefix);
    for (SelectorEntry* e = list->head; e; e = e->next) {
      const char* raw = entry_raw_name(e);
      if (std::strlen(raw) < length) continue;
      char cut[kPathSize];
      std::memcpy(cut, raw, length);
      cut[length] = 0;
      char after = raw[length];
      bool same = name_compare(cut, prefix, kNameCaseSensitive) == kNameEqual &&
                  (after == 0 || after == '-' || (after >= '0' && after <= '9'));
      if (same) set(e, true);
    }
  } else {
    for (SelectorEntry* e = list->head; e; e = e->next) {
      switch (operation) {
        case kSelectNone: set(e, false); break;
        case kScanSelectInvert: set(e, !(e->flags & bit)); break;
        case kSelectAll: set(e, true); break;
        default: break;
      }
    }
  }
  renumber(list, folder_list);
  return changed ? STATUS_NONE : STATUS_OK;
}

void size_column(uint32_t v, uint32_t* number, uint32_t* unit) {
  uint32_t m = v & 0xFFFFFF, s = v >> 24;
  if (v <= 8191) {
    *number = v;
    *unit = 80;
  } else if (v <= 0x7FFFFF) {
    *number = (v + 512) >> 10;
    *unit = 82;
  } else if (s <= 8) {
    *number = (m + (1u << (19 - s))) >> (20 - s);
    *unit = 84;
  } else if (s <= 18) {
    *number = (m + (1u << (29 - s))) >> (30 - s);
    *unit = 86;
  } else if (s <= 28) {
    *number = uint32_t((uint64_t(m) + (uint64_t(1) << (39 - s))) >> (40 - s));
    *unit = 88;
  } else if (s <= 38) {
    *number = uint32_t((uint64_t(m) + (uint64_t(1) << (49 - s))) >> (50 - s));
    *unit = 90;
  } else {
    *number = 0;
    *unit = 0;
  }
}
