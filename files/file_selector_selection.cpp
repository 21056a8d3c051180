// Multiple selection in the file selector's lists (see file_selector_selection.h).
#include "files/file_selector_selection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/path_buffer.h"

namespace {

// Keeps the selection as flag bits on the list entries, one bit for folder lists and another for
// file lists. Clicks and cursor steps change those bits and then have the rows renumbered.
// folders_examine probes the selected folders and stores a found path behind the row's display
// text, inside the row's own name block. It has to run before selection_texts, which leaves out a
// selected folder that holds no path.
constexpr uint32_t kExamined = 0x1000, kHoldsFile = 0x2000;

uint32_t selected_bit(bool folders) { return folders ? kEntryFolderSelected : kEntryFileSelected; }

bool is_selected(const SelectorEntry* e, bool folders) { return e->flags & selected_bit(folders); }

void select(SelectorEntry* e, bool folders, bool on) {
  uint32_t bit = selected_bit(folders);
  e->flags = on ? e->flags | bit : e->flags & ~bit;
}

// The file name a format's first entry gives inside a folder; false when the list has none.
bool first_entry_file(const char* list, const char* folder_name, char* out, uint32_t capacity) {
  while (*list == '#' || *list == '%' || *list == '<') ++list;
  // A '&' entry is a whole file name, others are extensions: for folder "shot", "<avi/mov" gives
  // "shot.avi" and "&main.dat/avi" gives "main.dat".
  bool whole = *list == '&';
  if (whole) ++list;
  size_t length = std::strcspn(list, "/");
  if (length == 0) return false;
  PathBuffer p = path_begin(out, capacity);
  if (!whole) {
    path_add(p, folder_name);
    path_add_char(p, '.');
  }
  for (size_t i = 0; i < length; ++i) path_add_char(p, list[i]);
  return path_finish(p);
}

bool readable(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Rebuilds the row's name block with the found file's path after its display text.
bool found_path_store(SelectorEntry* e, const char* path) {
  const char* block = static_cast<const char*>(mem4_translate(e->name));
  const char* display = block + e->display_offset;
  // Counts everything up to and including the display text's null. With offset 10 and display
  // "shot" it is 15, so the path starts at byte 15, exactly where entry_found_path looks for it.
  size_t old_size = e->display_offset + std::strlen(display) + 1;
  size_t path_size = std::strlen(path) + 1;
  MemHandle handle = 0;
  auto* fresh = static_cast<char*>(mem4_alloc(old_size + path_size, &handle));
  if (!fresh) return false;
  // Translated again so that the copy does not rely on a pointer taken before the allocation.
  block = static_cast<const char*>(mem4_translate(e->name));
  std::memcpy(fresh, block, old_size);
  std::memcpy(fresh + old_size, path, path_size);
  // The old block goes only after the copy, and a failed allocation returns earlier, so the row
  // keeps a valid name either way. Pointers taken from the old display are dead from here on.
  mem4_free(e->name);
  e->name = handle;
  e->display = fresh + e->display_offset;
  return true;
}

}  // namespace

void selection_click(SelectorEntryList* list, bool folders, int32_t row, int32_t kind) {
  SelectorEntry* clicked = entry_at(list, row);
  if (!clicked) return;
  if (kind == kClickToggle) {
    // With nothing selected yet, the cursor row joins first: cursor on 2 and a toggle on 5 select
    // both.
    bool any = false;
    for (SelectorEntry* e = list->head; e; e = e->next) any |= is_selected(e, folders);
    if (!any) {
      if (SelectorEntry* previous = entry_at(list, list->cursor)) select(previous, folders, true);
    }
    select(clicked, folders, !is_selected(clicked, folders));
    list->anchor = row;
  } else if (kind == kClickRange) {
    int32_t anchor = std::max(list->anchor, 0);
    int32_t old_end = std::max(list->cursor, 0);
    int32_t lo = std::min(anchor, row), hi = std::max(anchor, row);
    // Rows of the former range that fall outside the new one are cleared. With anchor 2, cursor 6
    // and a click on 4, rows 2-4 are selected and 5-6 cleared; rows in neither range keep their
    // state. The anchor stays for the next range click.
    int32_t old_lo = std::min(anchor, old_end), old_hi = std::max(anchor, old_end);
    int32_t i = 0;
    for (SelectorEntry* e = list->head; e; e = e->next, ++i) {
      if (i >= lo && i <= hi) select(e, folders, true);
      else if (i >= old_lo && i <= old_hi) select(e, folders, false);
    }
  } else {
    for (SelectorEntry* e = list->head; e; e = e->next) select(e, folders, false);
    select(clicked, folders, true);
    list->anchor = row;
  }
  list->cursor = row;
  entry_list_renumber(list, folders);
}

bool selection_extend(SelectorEntryList* list, bool folders, int32_t step) {
  int32_t c = list->cursor, t = c + step;
  SelectorEntry* cursor = entry_at(list, c);
  SelectorEntry* target = t >= 0 ? entry_at(list, t) : nullptr;
  if (!cursor || !target) return false;
  // Growing and shrinking depend on the target. From selected row 3 a step to unselected 4 adds 4;
  // stepping back finds both selected and drops 4.
  if (is_selected(cursor, folders)) {
    if (is_selected(target, folders)) select(cursor, folders, false);
    else select(target, folders, true);
  } else if (is_selected(target, folders)) {
    select(target, folders, false);
  } else {
    select(cursor, folders, true);
    select(target, folders, true);
  }
  list->cursor = t;
  entry_list_renumber(list, folders);
  return true;
}

void folders_examine(SelectorEntryList* list, const char* const* extension_lists) {
  for (SelectorEntry* e = list->head; e; e = e->next) {
    if (!(e->flags & kEntryFolderSelected) || (e->flags & kExamined)) continue;
    // Set before the search and kept after a failure, so a folder is probed on disk only once.
    e->flags |= kExamined;
    const char* folder = entry_raw_name(e);
    const char* slash = std::strrchr(folder, '/');
    const char* own = slash && slash[1] ? slash + 1 : folder;
    bool found = false;
    for (int i = 0; extension_lists && extension_lists[i] && !found; ++i) {
      char file[kPathSize], path[kPathSize];
      if (!first_entry_file(extension_lists[i], own, file, kPathSize)) continue;
      PathBuffer p = path_begin(path, kPathSize);
      path_add(p, folder);
      if (!path_ends_with_slash(p)) path_add_char(p, '/');
      path_add(p, file);
      if (!path_finish(p) || !readable(path)) continue;
      found = true;
      // A row whose block cannot be rebuilt stays selected without a file.
      if (found_path_store(e, path)) e->flags |= kHoldsFile;
    }
    if (!found) e->flags &= ~kEntryFolderSelected;
  }
  entry_list_renumber(list, true);
}

const char* entry_found_path(const SelectorEntry* e) {
  // Without this flag nothing is known to follow the display text, and reading on could leave the
  // block.
  if (!(e->flags & kHoldsFile)) return nullptr;
  const char* display = static_cast<const char*>(mem4_translate(e->name)) + e->display_offset;
  return display + std::strlen(display) + 1;
}

const char** selection_texts(const DirectoryLists* lists, int32_t* folders, int32_t* files) {
  int32_t nf = 0, nl = 0;
  for (SelectorEntry* e = lists->folders.head; e; e = e->next)
    if ((e->flags & kEntryFolderSelected) && entry_found_path(e)) ++nf;
  for (SelectorEntry* e = lists->files.head; e; e = e->next)
    if (e->flags & kEntryFileSelected) ++nl;
  // Room for both null ends: 2 folders and 3 files take 7 pointers, with the file array starting
  // at index folders + 1. The block holds only pointers, so the found paths stay valid no longer
  // than their rows.
  auto** texts = static_cast<const char**>(std::malloc(sizeof(char*) * size_t(nf + nl + 2)));
  if (!texts) return nullptr;
  int32_t i = 0;
  for (SelectorEntry* e = lists->folders.head; e; e = e->next)
    if ((e->flags & kEntryFolderSelected) && entry_found_path(e)) texts[i++] = entry_found_path(e);
  texts[i++] = nullptr;
  for (SelectorEntry* e = lists->files.head; e; e = e->next)
    if (e->flags & kEntryFileSelected) texts[i++] = entry_raw_name(e);
  texts[i] = nullptr;
  *folders = nf;
  *files = nl;
  return texts;
}
