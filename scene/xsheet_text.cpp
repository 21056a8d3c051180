// Writing x-sheets as tab-separated text and reading such text back into a new x-sheet.
#include "scene/xsheet_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "foundation/name_collation.h"
#include "foundation/text_string.h"
#include "scene/cell_texts.h"
#include "scene/exposure_column.h"
#include "scene/movie_record.h"
#include "scene/object_paths.h"
#include "scene/run_blocks.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

namespace {
constexpr uint32_t kReadBlock = 8191;
constexpr uint32_t kContentNameLimit = 4;

// ---- export ----

// The export's output with its line helpers.
struct Writer {
  FdWriter out;
  void add(const char* text, size_t n) { fd_writer_add(&out, text, n); }
  void add(const char* text) { add(text, std::strlen(text)); }
  void line(const char* label, const char* value) {
    add(label);
    add(value ? value : "");
    add("\n");
  }
};

// A context in the level's owner container, or at the root when it has none.
PathContext level_context(SceneRecord* scene, const ExposureColumn* column) {
  PathContext context = path_context_root(scene);
  if (column->owner_key) path_context_enter(object_slot_find(scene, column->owner_key), &context);
  return context;
}

void level_block_write(Writer* w, SceneRecord* scene, ColumnEntry* level) {
  ExposureColumn* column = level->column;
  w->line("LEVEL =", column ? column->content_name : "");
  if (level->name && level->name[0]) w->line("NAME  =", level->name);
  if (column && column->owner_key) {
    ObjectSlot* owner = object_slot_find(scene, column->owner_key);
    char path[kPathTextSize];
    PathContext root = path_context_root(scene);
    if (owner && object_path_build(&root, owner, path) == STATUS_OK) w->line("PATH  =", path);
  }
  w->add("\n");
}

// Writes the row of frame f: a TAB before each level's cell, none after the last cell written.
// Answers whether any level still has that frame.
bool row_write(Writer* w, SceneRecord* scene, XsheetRecord* xsheet, uint32_t f) {
  bool counted = false, written = false;
  uint32_t tabs = 0;
  for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
    ++tabs;
    ExposureColumn* column = level->column;
    if (!column || column->total_length <= f) continue;
    counted = true;
    ColumnCursor cursor;
    if (column_cursor_init(&cursor, column, f) != STATUS_OK) continue;
    ExposureRun* run = column_cursor_run(&cursor);
    if (!run || run->code == 0) continue;
    const char* text = "/";
    if (cursor.offset == 0) {
      PathContext context = level_context(scene, column);
      text = cell_text_format(&context, run->code, kCellTextRelative, column->remap, nullptr);
    }
    for (; tabs; tabs -= std::min(tabs, 8u)) w->add("\t\t\t\t\t\t\t\t", std::min(tabs, 8u));
    w->add(text);
    written = true;
  }
  // A frame inside the sheet whose cells are all empty is a row of one TAB, so that reading
  // the text back keeps it; only the line after the last frame is empty.
  if (counted && !written) w->add("\t");
  w->add("\n");
  return counted;
}

// ---- import ----

struct Import {
  SceneRecord* scene;
  XsheetRecord* xsheet;
  ColumnEntry* current;  // the level the setting lines apply to
  uint32_t row;
};

// The text after the line's first '=', or null.
const char* setting_value(const char* line) {
  const char* equals = std::strchr(line, '=');
  return equals ? equals + 1 : nullptr;
}

void content_name_set(ExposureColumn* column, const char* value) {
  uint32_t n = 0;
  while (value[n]) {
    uint32_t next = text_next_char(value, n);
    if (next > kContentNameLimit) break;
    n = next;
  }
  std::memcpy(column->content_name, value, n);
  column->content_name[n] = 0;
}

// The owner a path gives: the container it names, 0 for another object, else the deepest
// container reached on the way.
ObjectId owner_of_path(SceneRecord* scene, const char* path) {
  PathContext root = path_context_root(scene);
  ObjectSlot* slot = object_path_resolve(&root, path, nullptr, nullptr);
  if (slot) return object_is_container(slot) ? object_id_of(slot) : 0;
  uint32_t prefix = path_container_prefix(&root, path);
  while (prefix > 0 && path[prefix - 1] == '/') --prefix;
  if (prefix == 0 || prefix >= kPathTextSize) return 0;
  char container[kPathTextSize];
  std::memcpy(container, path, prefix);
  container[prefix] = 0;
  slot = object_path_resolve(&root, container, nullptr, nullptr);
  return slot && object_is_container(slot) ? object_id_of(slot) : 0;
}

void setting_line(Import* in, const char* line) {
  const char* value = setting_value(line);
  switch (line[0]) {
    case 'L':
    case 'l': {
      ColumnEntry* level = xsheet_levels_create(in->xsheet, in->current, 1);
      if (!level) return;
      in->current = level;
      if (value && level->column) content_name_set(level->column, value);
      return;
    }
    case 'N':
    case 'n':
      if (in->current && value && value[0]) name_buffer_set(&in->current->name, value);
      return;
    case 'P':
    case 'p':
      if (in->current && value && in->current->column)
        in->current->column->owner_key = owner_of_path(in->scene, value);
      return;
    default:
      return;
  }
}

// The run of the column that ends at its end (the last one of nonzero length) grows a frame.
void last_run_extend(ExposureColumn* column) {
  if (column->total_length == 0) return;
  ExposureBlock* last = column->first_block;
  while (last && last->next) last = last->next;
  for (ExposureBlock* block = last; block; block = block->previous) {
    for (uint32_t i = block->count; i > 0; --i) {
      if (block->runs[i - 1].length == 0) continue;
      block->runs[i - 1].length += 1;
      block->frames += 1;
      column->total_length += 1;
      column_cache_clear(column);
      return;
    }
    if (block == column->first_block) return;
  }
}

void field_apply(Import* in, ColumnEntry* level, char* field) {
  ExposureColumn* column = level->column;
  if (!column || !field[0]) return;
  if (std::strcmp(field, "/") == 0) {
    last_run_extend(column);
    return;
  }
  PathContext context = level_context(in->scene, column);
  uint32_t code = cell_text_parse(&context, field, column);
  if (code <= kCellNotFound) return;
  ColumnCursor cursor;
  uint32_t at = std::min(in->row, column->total_length);
  Status seek = column_cursor_init(&cursor, column, at);
  if (seek != STATUS_OK && seek != STATUS_NONE) return;
  if (column->total_length < in->row &&
      column_insert_run_before(&cursor, in->row - column->total_length, 0) != STATUS_OK)
    return;
  if (cursor.offset > 0 && column_split_run(&cursor) != STATUS_OK) return;
  column_insert_run_before(&cursor, 1, code);
}

void row_line(Import* in, char* line) {
  char* field = line + 1;
  if (in->row == UINT32_MAX) return;
  ColumnEntry* level = in->xsheet->levels;
  ColumnEntry* previous = nullptr;
  for (uint32_t index = 0;; ++index) {
    char* end = field;
    while (*end && *end != '\t') ++end;
    bool more = *end == '\t';
    *end = 0;
    if (!level && index < kImportLevelLimit) level = xsheet_levels_create(in->xsheet, previous, 1);
    if (!level) break;
    field_apply(in, level, field);
    if (!more) break;
    previous = level;
    level = level->next;
    field = end + 1;
  }
  ++in->row;
}

// Fills the buffer from the file up to the block size; false once the file has ended (or a
// read failed, which ends the import with what was read).
bool buffer_fill(int file, char* buffer, uint32_t* fill) {
  while (*fill < kReadBlock) {
    ssize_t n = read(file, buffer + *fill, kReadBlock - *fill);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    *fill += uint32_t(n);
  }
  return true;
}

void lines_read(Import* in, int file) {
  char* buffer = static_cast<char*>(scratch_buffer());
  if (!buffer) return;
  uint32_t fill = 0;
  bool more = buffer_fill(file, buffer, &fill);
  while (fill > 0) {
    uint32_t end = 0;
    while (end < fill && (uint8_t(buffer[end]) >= 0x20 || buffer[end] == '\t')) ++end;
    uint32_t consumed = end < fill ? end + 1 : end;
    buffer[end] = 0;
    if (buffer[0] == '\t') row_line(in, buffer);
    else if (buffer[0]) setting_line(in, buffer);
    std::memmove(buffer, buffer + consumed, fill - consumed);
    fill -= consumed;
    if (more) more = buffer_fill(file, buffer, &fill);
  }
}

void columns_finish(XsheetRecord* xsheet) {
  for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
    if (!level->column) continue;
    ColumnCursor cursor;
    if (level->column->total_length && column_cursor_init(&cursor, level->column, 0) == STATUS_OK)
      column_merge_runs(&cursor);
    column_cache_clear(level->column);
  }
}
}  // namespace

Status xsheet_text_export(int file, XsheetRecord* xsheet) {
  SceneRecord* scene = xsheet->scene;
  Writer w{{file, STATUS_OK, 0, {}}};
  w.add("TAMLO XSHEET\n\n");
  w.line("MOVIE  =", scene && scene->movie ? scene->movie->name : "");
  w.line("SCENE  =", scene ? scene->name : "");
  w.line("XSHEET =", xsheet->name);
  w.add("\n");
  for (ColumnEntry* level = xsheet->levels; level; level = level->next)
    level_block_write(&w, scene, level);
  for (uint32_t f = 0; w.out.status == STATUS_OK && row_write(&w, scene, xsheet, f); ++f) {
  }
  return fd_writer_flush(&w.out);
}

XsheetRecord* xsheet_import_tsv(SceneRecord* scene, const char* name, XsheetRecord* follow,
                                int file) {
  XsheetRecord* xsheet = xsheet_unlinked_new(scene, name);
  if (!xsheet) return nullptr;
  scene = xsheet->scene;
  Import in{scene, xsheet, nullptr, 0};
  lines_read(&in, file);
  columns_finish(xsheet);
  xsheet_link(xsheet, scene, follow);
  return xsheet;
}

XsheetRecord* xsheet_find_by_name(SceneRecord* scene, const char* name) {
  for (XsheetRecord* x = scene->xsheets; x; x = x->next) {
    if (x->name && name_compare(x->name, name, 0) == kNameEqual) return x;
  }
  return nullptr;
}
