// Reading a TVPaint CSV exchange file into an x-sheet: the three header lines, the layer sections
// (one level a layer), then the frame rows, each cell's picture file loaded once through the
// generic load and exposed at the row's frame. Picture files are taken only from the frames
// folder or a layer folder inside the CSV file's folder tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/stepped_transfer.h"
#include "formats/tvpaint_csv.h"
#include "foundation/byte_order.h"
#include "foundation/name_collation.h"
#include "foundation/text_string.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/run_blocks.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"

namespace {

constexpr int kLineReady = 0, kLineEnd = 1;
// One below the largest signed value, so that frame + 1 still fits when it becomes the frame
// count.
constexpr uint32_t kFrameLimit = 0x7FFFFFFE;
// Width and height are later compared with 16-bit fields of the picture headers.
constexpr uint32_t kSizeLimit = 0xFFFF;
// Limits how many lines one call may pass over before it reports progress.
constexpr uint32_t kLinesPerCall = 10000;
constexpr int kOwnGroupByte = kLevelOwnGroupByte;

bool digit(char c) { return c >= '0' && c <= '9'; }

void content_name_set(ExposureColumn* column, const char* name) {
  // Clearing first and copying at most size - 1 bytes leaves the name padded and terminated.
  std::memset(column->content_name, 0, kContentNameSize);
  std::memcpy(column->content_name, name, std::min<size_t>(std::strlen(name), kContentNameSize - 1));
}

// The next line into the state's line buffer: kLineReady, kLineEnd, 1008 for a read error or
// kTvpcLineTooLong. Lines end with CR, LF or both; empty lines are skipped.
Status line_read(TvpcState* s) {
  s->line_length = 0;
  for (;;) {
    // The buffer and its position live in the state, so a line may run across two reads and the
    // next call goes on exactly where this one stopped.
    if (s->buffer_at >= s->buffer_fill) {
      if (s->file_ended) break;
      const ssize_t got = read(s->fd, s->buffer, sizeof s->buffer);
      if (got < 0) return STATUS_IO;
      if (got == 0) {
        // Remembered so that the descriptor is not read again after its end.
        s->file_ended = true;
        break;
      }
      s->buffer_at = 0;
      s->buffer_fill = uint32_t(got);
    }
    const char c = s->buffer[s->buffer_at++];
    if (c == '\n' || c == '\r') {
      // In a CR LF pair the CR ends the line and the LF then looks like an empty line and is
      // skipped.
      if (s->line_length) break;
      continue;
    }
    // One byte is kept for the terminator.
    if (s->line_length >= kTvpcLineSize - 1) return kTvpcLineTooLong;
    s->line[s->line_length++] = c;
  }
  s->line[s->line_length] = 0;
  // A last line without a line end is still delivered; the call after it reports the end.
  return s->line_length ? kLineReady : kLineEnd;
}

// Counts the fields behind the section name: "#Layers, A, B" gives 2 and "#Layers" alone gives 0.
// Empty fields count too.
int32_t fields_after_first(const char* line, char separator) {
  char field[kTvpcFieldSize];
  int32_t n = 0;
  for (int32_t p = csv_field_next(line, 0, field, separator); p >= 0; ++n) {
    p = csv_field_next(line, p, field, separator);
  }
  return n;
}

// Lines 2 and 3: the column names, then the values of width, height, frame count and pixel
// aspect at those columns.
void header_apply(TvpcState* s, const char* names, const char* values) {
  static const char* const kColumns[4] = {"Width", "Height", "Frame Count", "Pixel Aspect Ratio"};
  // -1 matches no index, so a column the file lacks leaves its value untouched.
  int32_t at[4] = {-1, -1, -1, -1};
  char field[kTvpcFieldSize];
  int32_t p = 0;
  for (int32_t index = 0; p >= 0; ++index) {
    p = csv_field_next(names, p, field, s->separator);
    for (int i = 0; i < 4; ++i) {
      // The columns may stand in any order, but their names must match exactly, including case.
      if (std::strcmp(field, kColumns[i]) == 0) at[i] = index;
    }
  }
  uint32_t width = 0, height = 0;
  int64_t pixel = 0;
  p = 0;
  for (int32_t index = 0; p >= 0; ++index) {
    p = csv_field_next(values, p, field, s->separator);
    const uint32_t number = uint32_t(std::min<unsigned long>(std::strtoul(field, nullptr, 10), kFrameLimit));
    if (index == at[0]) width = std::min(number, kSizeLimit);
    if (index == at[1]) height = std::min(number, kSizeLimit);
    // Only a starting value: tvpaint_csv_row_apply raises it when a row lies beyond it.
    if (index == at[2]) s->frame_count = number;
    if (index == at[3]) pixel = csv_fixed_parse(field);
  }
  s->width = int32_t(width);
  s->height = int32_t(height);
  s->pixel_aspect = uint32_t(pixel);
  s->aspect = 0;
  if (width >= 1 && height >= 1 && pixel != 0) {
    // The height as shown with square pixels: 576 lines at a pixel aspect of 61440 give 540.
    const int64_t h = pixel == 65536 ? height : std::max<int64_t>(1, int64_t(height) * pixel >> 16);
    // Turns the shown size into the width / (width + height) fraction: for 720 by 540 it is (539 +
    // 65537 * 720) / 1260 - 1 = 37449. It stays 0 when the width, height or pixel aspect is
    // missing, and the pictures then keep their own aspect.
    s->aspect = uint32_t((h - 1 + 65537 * int64_t(width)) / (h + width) - 1);
  }
}

// One level a layer of the file, made from the last layer to the first, so that the x-sheet
// lists them from the file's last layer on and the file's first layer is the last level.
Status layers_create(TvpcState* s, int32_t n) {
  // An x-sheet given by the caller is extended; otherwise a new one is made in the scene.
  if (!s->xsheet) {
    s->xsheet = xsheet_new(s->scene, nullptr, nullptr, -1);
    if (!s->xsheet) return STATUS_NO_MEMORY;
  }
  s->levels.reserve(size_t(n));
  for (int32_t i = n - 1; i >= 0; --i) {
    ColumnEntry* level =
        xsheet_add_levels(s->xsheet, nullptr, nullptr, nullptr, nullptr, s->context.container_id, 1, 0);
    if (!level) return STATUS_NO_MEMORY;
    char name[kContentNameSize];
    // Up to 26 layers are named A to Z. With more, all of the first 676 get two letters, so index
    // 27 is "BB", and index 676 starts the numbers at "000".
    if (n < 27) {
      std::snprintf(name, sizeof name, "%c", 'A' + i);
    } else if (i < 676) {
      std::snprintf(name, sizeof name, "%c%c", 'A' + i / 26, 'A' + i % 26);
    } else {
      std::snprintf(name, sizeof name, "%03d", i - 676);
    }
    content_name_set(level->column, name);
    s->levels.push_back(level);
  }
  return STATUS_OK;
}

void name_apply(TvpcState* s, ColumnEntry* level, const char* field) {
  char name[kTvpcFieldSize];
  if (s->flags & kTvpcEscapedText) {
    uint32_t written = 0;
    text_unescape(field, name, sizeof name, &written);
    // The terminator is placed inside the buffer even if the unescaped text fills it.
    name[std::min<uint32_t>(written, sizeof name - 1)] = 0;
  } else {
    uint32_t n = 0;
    for (const char* p = field; *p && n < sizeof name - 1;) {
      // A whole run of bytes outside ASCII becomes one '?', whatever the number of characters in
      // it.
      if (uint8_t(*p) >= 0x80) {
        name[n++] = '?';
        while (uint8_t(*p) >= 0x80) ++p;
      } else {
        name[n++] = *p++;
      }
    }
    name[n] = 0;
  }
  // The level gets a name of its own only when the field differs from the column's content name;
  // otherwise the content name already says it.
  if (name[0] && name_compare(name, level->column->content_name, 5) != 0) {
    name_buffer_set(&level->name, name);
  }
}

// Sets the blend mode for a known word; with any other, such as "Color", the level keeps the mode
// it was created with.
void blending_apply(TvpcState* s, ColumnEntry* level, const char* field) {
  static const struct {
    const char* name;
    uint8_t mode;
  } kModes[] = {{"Shade", 4},      {"Add", 7},     {"Sub", 8},      {"Sub2", 8},
                {"Multiply", 16},  {"Difference", 20}, {"Screen", 21}, {"Overlay", 22}};
  for (const auto& m : kModes) {
    if (std::strcmp(field, m.name) != 0) continue;
    // Replaces the low five bits only.
    level->settings[6] = uint8_t((level->settings[6] & ~0x1F) | m.mode);
    if (std::strcmp(m.name, "Sub2") != 0) return;
    // All Sub2 layers share one group, the first of 1 to 127 that the x-sheet does not use yet. If
    // none is free the flag stays clear, and no inversion level is added at the end.
    if (!(s->flags & kTvpcSub2Chosen)) {
      uint32_t used[4];
      xsheet_groups_in_use(s->xsheet, used);
      for (uint32_t g = 1; g < 128; ++g) {
        if (!(used[g / 32] & (1u << (g % 32)))) {
          s->sub2_group = uint8_t(g);
          s->flags |= kTvpcSub2Chosen;
          break;
        }
      }
    }
    // Membership in this group is what ties the level to the inversion level that
    // tvpaint_csv_inversion_add creates last.
    if (s->sub2_group) level->groups[s->sub2_group / 32] |= 1u << (s->sub2_group % 32);
    return;
  }
}

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A layer folder named by the file: a relative path inside the CSV file's folder, else the
// longest tail of its components found beside the CSV file (a path written on another
// computer). Components "." and ".." are never followed.
std::string folder_find(const TvpcState* s, std::string path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  struct Component {
    std::string name;
    bool after_colon;
  };
  std::vector<Component> parts;
  bool colon = false, unsafe = false;
  std::string current;
  // Runs one step past the end with a made-up '/' so that the last component is closed like the
  // others.
  for (size_t i = 0; i <= path.size(); ++i) {
    const char c = i < path.size() ? path[i] : '/';
    if (c == '/' || c == '\\' || c == ':') {
      if (!current.empty()) {
        if (current == "." || current == "..") unsafe = true;
        // The flag marks the first component behind a colon: "C:\shots\bg" gives C, shots (marked)
        // and bg.
        parts.push_back({current, colon});
        colon = false;
      }
      if (c == ':') colon = true;
      current.clear();
    } else if (uint8_t(c) < 0x20) {
      return "";
    } else {
      current += c;
    }
  }
  if (parts.empty()) return "";
  // Paths with a leading separator or a colon skip the direct try and go straight to the tails.
  const bool relative = path[0] != '/' && path[0] != '\\' && path.find(':') == std::string::npos;
  if (relative && !unsafe) {
    std::string joined = s->csv_folder;
    for (const Component& part : parts) joined += "/" + part.name;
    if (is_folder(joined)) return joined;
  }
  const size_t m = parts.size();
  // Tails grow from the last component: for a/b/c they are c, then b/c, then a/b/c, and the first
  // one that is a folder is taken.
  for (size_t k = 1; k <= m; ++k) {
    const Component& first = parts[m - k];
    if (first.name == "." || first.name == "..") return "";
    // A folder inside a "name.layers" folder is not tried by itself: for shot.layers/bg, bg alone
    // is passed over and shot.layers/bg is tried next.
    const bool held = m - k > 0 && parts[m - k - 1].name.size() >= 7 &&
                      parts[m - k - 1].name.compare(parts[m - k - 1].name.size() - 7, 7, ".layers") == 0;
    if (!held) {
      std::string joined = s->csv_folder;
      for (size_t j = m - k; j < m; ++j) joined += "/" + parts[j].name;
      if (is_folder(joined)) return joined;
    }
    // What stands before a colon is never joined into a path here.
    if (first.after_colon) return "";
  }
  return "";
}

void folders_apply(TvpcState* s, const char* line) {
  // An empty entry means that the layer has no folder of its own, and its pictures come from the
  // frames folder.
  s->folders.assign(s->levels.size(), std::string());
  s->flags |= kTvpcFolders;
  char field[kTvpcFieldSize];
  int32_t p = csv_field_next(line, 0, field, s->separator);
  for (size_t i = 0; p >= 0 && i < s->levels.size(); ++i) {
    p = csv_field_next(line, p, field, s->separator);
    if (field[0]) s->folders[i] = folder_find(s, field);
  }
}

// A section line ('#' and a section name) applied to the layers, field i to layer i.
void section_apply(TvpcState* s, const char* section, const char* line) {
  if (std::strcmp(section, "Folder") == 0) {
    folders_apply(s, line);
    return;
  }
  enum { kLayers, kDensity, kBlending, kVisible, kNone } kind = kNone;
  if (std::strcmp(section, "Layers") == 0) kind = kLayers;
  if (std::strcmp(section, "Density") == 0) kind = kDensity;
  if (std::strcmp(section, "Blending") == 0) kind = kBlending;
  if (std::strcmp(section, "Visible") == 0) kind = kVisible;
  // Unknown sections are skipped without an error.
  if (kind == kNone) return;
  char field[kTvpcFieldSize];
  // The first field is the section name; it is read again just to get the position behind it.
  int32_t p = csv_field_next(line, 0, field, s->separator);
  // Fields beyond the number of levels are ignored, and a line with too few leaves the remaining
  // levels as they were.
  for (size_t i = 0; p >= 0 && i < s->levels.size(); ++i) {
    p = csv_field_next(line, p, field, s->separator);
    ColumnEntry* level = s->levels[i];
    switch (kind) {
      case kLayers: name_apply(s, level, field); break;
      case kDensity: {
        const int32_t v = csv_fixed_parse(field);
        // 0 to 1 in 16.16 becomes 0 to 255: "0.501953" reads as 32895 and gives 128. "1.000000"
        // reads as 65536, past the shifted range, and gives 255.
        level->settings[0] = uint8_t(v < 0 ? 0 : v <= 65535 ? v >> 8 : 255);
        break;
      }
      case kBlending: blending_apply(s, level, field); break;
      case kVisible:
        // Only ever clears the bit. An empty field or one that is no number reads as 0 and hides
        // the level.
        if (std::strtol(field, nullptr, 10) == 0) level->groups[0] &= ~1u;
        break;
      default: break;
    }
  }
}

// Exposes the cell code at frame t of the level: after empty frames up to t, by lengthening an
// equal last run, or as a new run. Frames before the level's end are left alone.
Status cell_expose(ColumnEntry* level, uint32_t t, uint32_t code) {
  ExposureColumn* column = level->column;
  const uint32_t e = column->total_length;
  // Exposures are only appended, so a row repeating an earlier frame number, or going back to one,
  // changes nothing that is already exposed.
  if (t < e) return STATUS_OK;
  ColumnCursor cursor;
  if (t == e && e > 0) {
    column_cursor_init(&cursor, column, e - 1);
    const ExposureRun* run = column_cursor_run(&cursor);
    // A drawing held over consecutive rows lengthens one run instead of adding a run for each
    // frame.
    if (run && run->code == code) {
      column_run_extend_raw(&cursor, 1);
      return STATUS_OK;
    }
  }
  const Status seek = column_cursor_init(&cursor, column, e);
  // STATUS_NONE is accepted because the seek goes to the column's end, where there is no run yet.
  if (seek != STATUS_OK && seek != STATUS_NONE) return seek;
  // With three frames exposed and t at 5, two empty frames are put in for 3 and 4.
  if (Status status = column_insert_run_before(&cursor, t - e, 0)) return status;
  // The insertion changed the column, so the position is looked up afresh.
  const Status again = column_cursor_init(&cursor, column, t);
  if (again != STATUS_OK && again != STATUS_NONE) return again;
  return column_insert_run_before(&cursor, 1, code);
}

// Capped at 254 because only import_finish reports 255.
int32_t read_progress(const TvpcState* s) {
  if (s->frame_count == 0) return int32_t(std::min<uint32_t>(s->current, 254));
  return int32_t(std::min<uint64_t>(uint64_t(s->current) * 255 / s->frame_count, 254));
}

// The end of an import: the inversion level, the levels' runs joined.
Status import_finish(FileTransfer* t, TvpcState* s) {
  // Comes last because the inversion level spans frame_count, which is final only after the last
  // row.
  tvpaint_csv_inversion_add(s);
  for (ColumnEntry* level : s->levels) {
    ExposureColumn* column = level->column;
    ColumnCursor cursor;
    if (column->total_length && column_cursor_init(&cursor, column, 0) == STATUS_OK) {
      column_merge_runs(&cursor);
    }
    column_cache_clear(column);
  }
  if (!s->levels.empty()) scene_notify_contents(s->scene, s->context.container_id);
  t->progress = 255;
  return STATUS_OK;
}

}  // namespace

Status tvpaint_csv_read(FileTransfer* t, TvpcState* s) {
  while (s->lines_read < 3) {
    const Status got = line_read(s);
    // A file that ends within its first three lines is damaged, whereas an end after them finishes
    // the import normally.
    if (got != kLineReady) return STATUS_DAMAGED;
    if (s->lines_read == 1) {
      // The names are kept aside because the next line_read overwrites the line buffer; the extra
      // byte is the terminator.
      std::memcpy(s->names_line, s->line, s->line_length + 1);
    } else if (s->lines_read == 2) {
      header_apply(s, s->names_line, s->line);
    }
    ++s->lines_read;
  }
  char field[kTvpcFieldSize];
  for (uint32_t lines = 0; lines < kLinesPerCall; ++lines) {
    const Status got = line_read(s);
    if (got == kLineEnd) return import_finish(t, s);
    if (got != kLineReady) return STATUS_DAMAGED;
    csv_field_next(s->line, 0, field, s->separator);
    if (field[0] != '#') continue;
    // The first line starting with '#', whatever its section, fixes the number of levels for the
    // rest of the import.
    if (s->levels.empty()) {
      if (Status status = layers_create(s, fields_after_first(s->line, s->separator))) return status;
    }
    // A digit after '#' marks a frame row. From here the phase stays on rows.
    if (digit(field[1])) {
      s->phase = kTvpcReadRows;
      const Status status = tvpaint_csv_row_apply(s, s->line, 0);
      t->progress = read_progress(s);
      return status == STATUS_OK ? STATUS_CONTINUE : status;
    }
    section_apply(s, field + 1, s->line);
  }
  t->progress = 0;
  // lines_read stays at 3, so the next call skips the header and carries on with the sections.
  return STATUS_CONTINUE;
}

Status tvpaint_csv_frames_read(FileTransfer* t, TvpcState* s) {
  char field[kTvpcFieldSize];
  for (uint32_t lines = 0; lines < kLinesPerCall; ++lines) {
    const Status got = line_read(s);
    if (got == kLineEnd) return import_finish(t, s);
    if (got != kLineReady) return got;
    csv_field_next(s->line, 0, field, s->separator);
    // Section lines found after the first frame row are ignored.
    if (field[0] != '#' || !digit(field[1])) continue;
    const Status status = tvpaint_csv_row_apply(s, s->line, 0);
    t->progress = read_progress(s);
    return status == STATUS_OK ? STATUS_CONTINUE : status;
  }
  t->progress = read_progress(s);
  return STATUS_CONTINUE;
}

Status tvpaint_csv_row_apply(TvpcState* s, const char* line, int32_t position) {
  char field[kTvpcFieldSize];
  int32_t p = csv_field_next(line, position, field, s->separator);
  // Skips the '#'. Base 10 is given explicitly, so the padded "#00012" is frame 12.
  const unsigned long frame = std::strtoul(field + 1, nullptr, 10);
  if (frame > kFrameLimit) return STATUS_DAMAGED;
  const auto t = uint32_t(frame);
  if (t >= s->frame_count) s->frame_count = t + 1;
  // Also read by tvpaint_csv_picture_load, which builds the names of new objects from it.
  s->current = t;
  for (size_t i = 0; p >= 0 && i < s->levels.size(); ++i) {
    p = csv_field_next(line, p, field, s->separator);
    // An empty field exposes nothing; cell_expose fills the gap when a later row shows a picture
    // on this level.
    if (!field[0]) continue;
    // Tested before the name is joined to a folder path; a name that fails ends the import.
    if (!csv_file_name_safe(field)) return STATUS_DAMAGED;
    const uint32_t code = tvpaint_csv_picture_load(s, uint32_t(i), field);
    if (code == 1) return STATUS_IO;
    // Code 0 leaves the cell empty and the row goes on, while code 1 above stops the import.
    if (code == 0) continue;
    if (Status status = cell_expose(s->levels[i], t, code)) return status;
  }
  return STATUS_OK;
}

uint32_t tvpaint_csv_picture_load(TvpcState* s, uint32_t layer, const char* name) {
  std::string path;
  int fd = -1;
  if ((s->flags & kTvpcFolders) && layer < s->folders.size() && !s->folders[layer].empty()) {
    path = s->folders[layer] + "/" + name;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  // The frames folder is also the fallback when a layer's own folder lacks the file.
  if (fd < 0) {
    path = s->frames_folder + "/" + name;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0 || path.size() >= kPathSize) {
    if (fd >= 0) close(fd);
    return 1;
  }
  for (const TvpcName& n : s->names) {
    // Compares full paths, so equal file names in different folders stay separate pictures, while
    // a file used again, even by another layer, gives the same object.
    if (n.name == path) {
      close(fd);
      return n.code;
    }
  }
  // The picture is loaded into a scratch chain first, so a failed load leaves the scene's objects
  // untouched.
  MemHandle chain = 0;
  AttributeRecord* item = attribute_add(&chain, 0);
  if (!item) {
    close(fd);
    return 1;
  }
  const Status status =
      load_file_fd(fd, kFileLevelItem, 0, item, s->xsheet, path.c_str(), nullptr, nullptr, nullptr);
  close(fd);
  const bool loaded = status == STATUS_OK || status == kHandlerDoneKeep || status == kHandlerDoneOther;
  if (!loaded || item->tag != 'P') {
    chain_free(&chain, 0);
    return 1;
  }
  ExposureColumn* column = s->levels[layer]->column;
  char object_name[kPathTextSize];
  const size_t length = strnlen(column->content_name, kContentNameSize);
  const bool numbered = length && digit(column->content_name[length - 1]);
  // The number is the frame counted from 1: column "A" at frame 4 gives "A5". A name ending in a
  // digit gets a dot, so "001" gives "001.5" and not "0015".
  std::snprintf(object_name, 256, "%.*s%s%u", int(length), column->content_name,
                numbered ? "." : "", s->current + 1);
  // Looks for an existing object of that name, and path_context_object below is handed the result.
  const uint32_t found = path_context_lookup(&s->context, object_name, 256, 'P');
  AttributeRecord* head = nullptr;
  const uint32_t made = path_context_object(&s->context, found, object_name, &head, 'P');
  if (!head) {
    chain_free(&chain, 0);
    return made == 0 ? 0 : 1;
  }
  const ObjectId id = head->size & ~0xFFFu;
  // The loaded records move over to the scene's object: its old ones are freed, it takes the
  // scratch item's list, and the item lets go of it. Without the reset of item->next, freeing the
  // scratch chain would also free the records just moved.
  chain_free(&head->next, 0);
  head->next = item->next;
  item->next = 0;
  chain_free(&chain, 0);
  auto* header = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
  // The file's aspect is applied only to a picture of exactly the project's size; others keep the
  // aspect they were loaded with.
  if (s->aspect && header && attribute_header(header)->size >= 6 &&
      be16_read(header) == uint32_t(s->width) && be16_read(header + 2) == uint32_t(s->height)) {
    be16_write(header + 4, uint16_t(s->aspect));
  }
  picture_unload(s->scene, id);
  undo_select_key(s->scene, id);
  scene_notify_object(s->scene, id);
  // The path is the key for later cells. The position is used by the export alone, so it is 0
  // here.
  s->names.push_back({id, 0, path});
  return id;
}

void tvpaint_csv_inversion_add(TvpcState* s) {
  // Does nothing unless a Sub2 layer was given a group.
  if (!(s->flags & kTvpcSub2Chosen) || !s->sub2_group || !s->xsheet) return;
  ColumnEntry* level =
      xsheet_add_levels(s->xsheet, nullptr, nullptr, nullptr, nullptr, s->context.container_id, 1, 0);
  if (!level) return;
  // The cell code names group 0, so the effect acts on the group set here, the one the Sub2 levels
  // were put into.
  level->settings[kOwnGroupByte] = s->sub2_group;
  content_name_set(level->column, "Inv");
  ColumnCursor cursor;
  const Status seek = column_cursor_init(&cursor, level->column, 0);
  if (seek == STATUS_OK || seek == STATUS_NONE) {
    // One run over the whole length is the shape inversion_groups_find looks for, so a later
    // export can recognise the level.
    column_insert_run_before(&cursor, s->frame_count, kInversionCell);
  }
}
