// The GRAF settings chunk, window placements and the small setting accessors of the GUI.
#include "gui/graf_settings.h"

#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/path_buffer.h"
#include "foundation/text_sets.h"
#include "gui/input_task.h"

namespace {

// Keeps the GUI's option bytes, a linked list of window placements and the configuration settings,
// and moves the first two to and from a settings chunk. graf_chunk works both ways: without a
// chunk it builds one in the scratch buffer, and with one it loads the options and merges the
// records into the list through window_placement_get. The accessors below read the shared settings
// record, whose fields are filled in through the pointer from gui_config_settings.
uint8_t g_options[kGuiOptionBytes];
WindowPlacement* g_placements;
GuiConfigSettings g_settings;

constexpr int32_t kChunkHeader = 5;          // tag and length byte
constexpr int32_t kPlacementRecordSize = 12;
constexpr uint8_t kLengthWithoutPlacements = 31;

// Sign and magnitude in 16 bits: bit 15 the sign, bits 14-0 the magnitude (clamped).
uint16_t sign_magnitude(int32_t v) {
  // For example, -5 becomes 0x8005 and 40000 becomes 0x7FFF.
  int32_t magnitude = v < 0 ? -v : v;
  if (magnitude > 0x7FFF) magnitude = 0x7FFF;
  return uint16_t((v < 0 ? 0x8000 : 0) | magnitude);
}

int32_t from_sign_magnitude(uint16_t v) {
  int32_t magnitude = v & 0x7FFF;
  return (v & 0x8000) ? -magnitude : magnitude;
}

WindowPlacement* placement_find(int16_t key) {
  for (WindowPlacement* p = g_placements; p; p = p->next)
    if (p->key == key) return p;
  return nullptr;
}

}  // namespace

uint8_t* gui_options() { return g_options; }

// Creates the placement when the key is new, so null means only that memory ran out. The list owns
// the record; the pointer holds until window_placements_free.
WindowPlacement* window_placement_get(int16_t key) {
  if (WindowPlacement* found = placement_find(key)) return found;
  auto* p = static_cast<WindowPlacement*>(std::calloc(1, sizeof(WindowPlacement)));
  if (!p) return nullptr;
  p->key = key;
  // A negative width marks a placement whose position and size are not known yet; graf_chunk saves
  // it with a marker in their place.
  p->width = -1;
  p->next = g_placements;
  g_placements = p;
  return p;
}

void window_placements_free() {
  while (WindowPlacement* p = g_placements) {
    // The head moves on before the record is freed, so the list ends empty and can be filled
    // again.
    g_placements = p->next;
    std::free(p);
  }
}

uint8_t* graf_chunk(uint8_t* chunk, int32_t sx, int32_t sy) {
  if (!chunk) {
    auto* out = static_cast<uint8_t*>(scratch_buffer());
    int32_t n = 0;
    // New placements go in at the head, so when there are more than the limit the newest are the
    // ones saved.
    for (WindowPlacement* p = g_placements; p && n < kGrafMaxPlacements; p = p->next) ++n;
    // Two placements give 31 + 24 = 55. One byte has room for 18 records at most (31 + 216 = 247),
    // which bounds kGrafMaxPlacements.
    out[4] = uint8_t(kLengthWithoutPlacements + kPlacementRecordSize * n);
    // The input task holds the tips switch while the program runs.
    g_options[2] = uint8_t((g_options[2] & ~kGuiOptionTips) |
                           (gui_tips_option() ? kGuiOptionTips : 0));
    std::memcpy(out + kChunkHeader, g_options, kGuiOptionBytes);
    uint8_t* record = out + kChunkHeader + kGuiOptionBytes;
    WindowPlacement* p = g_placements;
    for (int32_t i = 0; i < n; ++i, p = p->next, record += kPlacementRecordSize) {
      std::memset(record, 0, kPlacementRecordSize);
      be16_write(record, uint16_t(p->key));
      be16_write(record + 2, p->state);
      if (p->width < 0) {
        // Byte 8 is the high byte of the width, so 0xFF there means no position or size. Real
        // widths are capped at 0xFEFF below to keep clear of this marker.
        record[8] = 0xFF;
        continue;
      }
      be16_write(record + 4, sign_magnitude(p->x));
      be16_write(record + 6, sign_magnitude(p->y));
      be16_write(record + 8, uint16_t(p->width > 0xFEFF ? 0xFEFF : p->width));
      be16_write(record + 10, sign_magnitude(p->height));
    }
    return out;
  }
  // The length byte bounds everything read: records that it does not cover are not read.
  uint8_t length = chunk[4];
  // Too short to cover the option bytes: nothing is loaded, and the current settings stay.
  if (length <= 30) return chunk;
  std::memcpy(g_options, chunk + kChunkHeader, kGuiOptionBytes);
  gui_tips_option_set(g_options[2] & kGuiOptionTips);
  // 43 is the first length that covers a whole record (31 + 12); a length of 55 gives (55 - 31) /
  // 12 = 2 records.
  if (length > 42) {
    int32_t count = (length - kLengthWithoutPlacements) / kPlacementRecordSize;
    const uint8_t* record = chunk + kChunkHeader + kGuiOptionBytes;
    for (int32_t i = 0; i < count; ++i, record += kPlacementRecordSize) {
      WindowPlacement* p = window_placement_get(int16_t(be16_read(record)));
      if (!p) break;
      p->state = be16_read(record + 2);
      // Only the state is taken; a placement already in the list keeps its position and size.
      if (record[8] == 0xFF) continue;
      // sx and sy are scales in eighths: with sx = 16, a stored 100 becomes 200.
      p->x = int32_t(int64_t(from_sign_magnitude(be16_read(record + 4))) * sx / 8);
      p->y = int32_t(int64_t(from_sign_magnitude(be16_read(record + 6))) * sy / 8);
      p->width = int32_t(uint32_t(be16_read(record + 8)) * uint32_t(sx) / 8);
      p->height = int32_t(uint32_t(be16_read(record + 10) & 0x7FFF) * uint32_t(sy) / 8);
    }
  }
  return chunk;
}

GuiConfigSettings* gui_config_settings() { return &g_settings; }

uint32_t pegbar_setting() { return g_settings.pegbar & 3; }

uint32_t xsheet_order_setting() { return g_settings.xsheet_order & 1; }

void cache_limit_clear() {
  if (g_settings.cache_given) g_settings.cache_limits[1] = 0;
}

const char* gui_text_by_id(uint32_t id, Tag* set_out) {
  return text_by_id(text_set_help(), id, set_out);
}

const KeywordEntry* keyword_lookup(const char* text, const KeywordEntry* table) {
  if (!text || !table) return nullptr;
  // The first name that begins the text wins, so a longer name must stand before a shorter one
  // that starts it: "ab" before "a". An entry with a null name ends the table.
  for (; table->name; ++table) {
    size_t length = std::strlen(table->name);
    if (std::strncmp(text, table->name, length) == 0) return table;
  }
  return nullptr;
}

Status path_equals_dir(const char* path, const char* directory) {
  char cache[kPathSize];
  // No directory stands for the TEMP folder, and matches only when a cache folder is set.
  if (!directory) {
    if (!g_settings.cache_folder_set || tag_dir_get(cache, make_tag("TEMP")) != STATUS_OK)
      return STATUS_NONE;
    directory = cache;
  }
  size_t path_length = std::strlen(path), dir_length = std::strlen(directory);
  // The directory may be longer by one closing separator: path "/a" matches "/a" and "/a/", but
  // path "/a/" does not match "/a". The comparison is case-sensitive.
  if (dir_length < path_length || dir_length > path_length + 1) return STATUS_NONE;
  if (std::strncmp(path, directory, path_length) != 0) return STATUS_NONE;
  if (dir_length == path_length) return STATUS_OK;
  char last = directory[path_length];
  return last == '/' || last == '\\' ? STATUS_OK : STATUS_NONE;
}
