// The x-sheet window module's state, its save-format lists and its settings chunk 'SHGU'.
#include "windows/xsheet/shgui_module.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "files/message_texts.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "windows/xsheet/frame_saver.h"
#include "windows/xsheet/side_list_effects.h"

namespace {

// Keeps the one state the x-sheet windows share and converts its settings to and from a byte
// chunk. Formats are held in the settings as list indexes but stored as handler tags, so
// shgui_settings_chunk has the lists built before it reads or writes. format_menu_build fills
// those lists from the registered handlers, and shgui_texts_reload marks them for another build.
// shgui_state_start must come first: until then, and after shgui_state_end, shgui_state answers
// null and the chunk handler hands its argument back untouched.
ShguiState* g_state = nullptr;
ClassRecord g_record;
const uint32_t kDescriptor = 0;

constexpr uint32_t kByExtensionText = 20545;
constexpr uint32_t kByExtensionFlags = 0xFFFBEFFF;
constexpr uint32_t kLoadFlag = 0x100000, kSaveFlag = 0x200000, kItemKinds = 0x3e0;
// Indexed by list number, so the order must match the first four values of ShguiListIndex; the
// item list has its own test in format_menu_build.
constexpr uint32_t kListFlags[4] = {0x40, 0x80, 0x100, 0x200};

// The chunk's fixed part ends at byte 47; the path starts at 48. The writer never stores a path
// of more than 203 bytes, so L stays within its byte.
constexpr int32_t kPathAt = 48;
// With 203 path bytes L is 51 + 203 + 1 = 255, the most a byte holds; a larger limit would wrap
// it.
constexpr int32_t kStoredPathMax = 203;

// Appends without a bounds check: the caller tests the count first and must leave a slot for the
// terminator of list_end. Missing texts become empty strings, because a null name would end the
// list early.
void list_add(ShguiFormatList* list, const ClassRecord* record, const FileHandler* handler) {
  const int32_t n = list->count;
  const char* shown = file_handler_display_name(record);
  list->names[n] = shown ? shown : "";
  list->extensions[n] = handler->extensions ? handler->extensions : "";
  list->capabilities[n] = handler->capabilities;
  list->options[n] = handler->options;
  list->handlers[n] = handler;
  list->tags[n] = record->tag;
  list->count = n + 1;
}

// Writes the terminator behind the last entry and leaves count as it is, so count never includes
// it.
void list_end(ShguiFormatList* list) {
  const int32_t n = list->count;
  list->names[n] = nullptr;
  list->extensions[n] = nullptr;
  list->capabilities[n] = 0;
  list->options[n] = nullptr;
  list->handlers[n] = nullptr;
  list->tags[n] = 0;
}

// Bit 15 is the sign and the rest the magnitude: -5 becomes 0x8005. The clamp to 0x7FFF keeps
// large values from spilling into the sign bit.
uint16_t sign_magnitude(int32_t v) {
  v = std::clamp(v, -0x7FFF, 0x7FFF);
  return v < 0 ? uint16_t(0x8000 | -v) : uint16_t(v);
}
int32_t sign_magnitude_read(const uint8_t* at) {
  const uint16_t v = be16_read(at);
  return v & 0x8000 ? -int32_t(v & 0x7FFF) : int32_t(v);
}
// Sizes and plain values stay below 0xFF00: a high byte of 0xFF marks a value not stored.
uint16_t stored_size(int32_t v) { return uint16_t(std::clamp(v, 0, 0xFEFF)); }
// The factor is in eighths: 8 leaves a value as it is, and 12 turns 100 into 150.
int32_t scaled(int32_t value, int32_t factor) { return value * factor / 8; }

// Index 0 and indexes outside the list give tag 0, which format_index_by_tag turns back into entry
// 0.
Tag tag_of(int32_t list, int32_t index) {
  const ShguiFormatList& l = g_state->lists[list];
  return index > 0 && index < l.count ? l.tags[index] : 0;
}

// A tag that no listed handler carries leaves the index as it was, so a chunk naming an absent
// handler does not disturb the current choice.
void tag_read(const uint8_t* at, int32_t list, int32_t* index) {
  const int32_t found = format_index_by_tag(&g_state->lists[list], be32_read(at));
  if (found >= 0) *index = found;
}

// A negative first value stores only the 0xFF marker. stored_size caps real values at 0xFEFF, so
// their high byte can never be mistaken for it.
void pair_write(uint8_t* at, const int32_t pair[2]) {
  if (pair[0] < 0) {
    at[0] = 0xFF;
    return;
  }
  be16_write(at, stored_size(pair[0]));
  be16_write(at + 2, stored_size(pair[1]));
}

void pair_read(const uint8_t* at, int32_t pair[2]) {
  if (at[0] == 0xFF) return;
  pair[0] = be16_read(at);
  pair[1] = be16_read(at + 2);
}

uint8_t* chunk_write() {
  const ShguiSettings& s = g_state->settings;
  auto* out = static_cast<uint8_t*>(scratch_buffer());
  // The zeros also serve as the path's terminator and as the unused bytes behind a 0xFF marker.
  std::memset(out, 0, 262);
  // The marker sits in the width's high byte, not in the left edge's: a sign-magnitude position
  // such as -32512 is stored as 0xFF00 and would look like a marker.
  if (s.rect[2] < 0) {
    out[9] = 0xFF;
  } else {
    be16_write(out + 5, sign_magnitude(s.rect[0]));
    be16_write(out + 7, sign_magnitude(s.rect[1]));
    be16_write(out + 9, stored_size(s.rect[2]));
    be16_write(out + 11, stored_size(s.rect[3]));
  }
  be16_write(out + 13, uint16_t(std::clamp(s.side_width_plus1, 0, 0xFFFF)));
  be16_write(out + 15, sign_magnitude(s.advance));
  be16_write(out + 17, uint16_t(std::clamp(s.step, 0, 0xFFFF)));
  if (s.props_size[0] < 0) {
    out[19] = 0xFF;
  } else {
    be16_write(out + 19, stored_size(s.props_size[0]));
    be16_write(out + 21, stored_size(s.props_size[1]));
  }
  pair_write(out + 23, s.memory[0]);
  be16_write(out + 27, sign_magnitude(s.props_offset[0]));
  be16_write(out + 29, sign_magnitude(s.props_offset[1]));
  for (int32_t k = 0; k < 3; ++k) be32_write(out + 31 + 4 * k, tag_of(k, s.item_formats[k]));
  out[43] = s.flags;
  be32_write(out + 44, tag_of(kShguiMorphs, s.item_formats[3]));
  const size_t length = strnlen(s.saver_path, sizeof s.saver_path);
  // A path over the limit is stored as an empty one, not cut short, since a cut path would name
  // another place.
  const int32_t stored = length <= size_t(kStoredPathMax) ? int32_t(length) : 0;
  std::memcpy(out + kPathAt, s.saver_path, size_t(stored));
  uint8_t* at = out + kPathAt + stored + 1;
  pair_write(at, s.memory[1]);
  be32_write(at + 4, tag_of(kShguiPictures, s.saver_format));
  // L counts from byte 5 to the end of the last tag. A path of 10 bytes gives L = 62; the pair
  // then starts at 59 and the tag fills bytes 63 to 66, and 66 is L + 4.
  out[4] = uint8_t(51 + stored + 1);
  return out;
}

// Reads each group only when the length byte covers it: byte i is inside when i <= L + 4.
void chunk_read(const uint8_t* chunk, int32_t horizontal, int32_t vertical) {
  ShguiSettings& s = g_state->settings;
  const int32_t length = chunk[4];
  if (length <= 41) return;
  const int32_t end = length + 5;  // one past the last byte inside L
  if (chunk[9] != 0xFF) {
    s.rect[0] = scaled(sign_magnitude_read(chunk + 5), horizontal);
    s.rect[1] = scaled(sign_magnitude_read(chunk + 7), vertical);
    s.rect[2] = scaled(be16_read(chunk + 9), horizontal);
    s.rect[3] = scaled(be16_read(chunk + 11), vertical);
  }
  s.side_width_plus1 = be16_read(chunk + 13);
  s.advance = sign_magnitude_read(chunk + 15);
  s.step = be16_read(chunk + 17);
  if (chunk[19] != 0xFF) {
    s.props_size[0] = be16_read(chunk + 19);
    s.props_size[1] = be16_read(chunk + 21);
  }
  pair_read(chunk + 23, s.memory[0]);
  s.props_offset[0] = scaled(sign_magnitude_read(chunk + 27), horizontal);
  s.props_offset[1] = scaled(sign_magnitude_read(chunk + 29), vertical);
  for (int32_t k = 0; k < 3; ++k) tag_read(chunk + 31 + 4 * k, k, &s.item_formats[k]);
  s.flags = chunk[43];
  // L = 42 gives end 47, which cuts the tag at 44 to 47, so it is not read. L = 43 covers the tag
  // exactly and leaves no room for a path.
  if (end < 48) return;
  tag_read(chunk + 44, kShguiMorphs, &s.item_formats[3]);
  if (length == 43) return;
  // The path ends with its terminator inside L and inside the path field; a path that does not
  // is read as none, and what follows it cannot be found.
  const int32_t limit = std::min(end, kPathAt + int32_t(sizeof s.saver_path));
  const uint8_t* path = chunk + kPathAt;
  const void* zero = std::memchr(path, 0, size_t(std::max(0, limit - kPathAt)));
  if (!zero) {
    s.saver_path[0] = 0;
    return;
  }
  const int32_t path_length = int32_t(static_cast<const uint8_t*>(zero) - path);
  std::memcpy(s.saver_path, path, size_t(path_length) + 1);
  // Bytes left inside L behind the terminator: 8 in a chunk from chunk_write, 4 for the pair and 4
  // for the tag. With fewer, the fields not covered keep their values.
  const int32_t after = end - (kPathAt + path_length + 1);
  const uint8_t* at = path + path_length + 1;
  if (after >= 4) pair_read(at, s.memory[1]);
  if (after >= 8) tag_read(at + 4, kShguiPictures, &s.saver_format);
}

}  // namespace

ShguiState* shgui_state() { return g_state; }

void shgui_settings_reset(ShguiSettings* s) {
  *s = ShguiSettings{};
  s->rect[2] = -1;
  s->props_size[0] = -1;
  s->memory[0][0] = s->memory[1][0] = -1;
  s->step = 1;
}

// The search starts at 1 because entry 0 is the tagless "By extension" of the first four lists.
int32_t format_index_by_tag(const ShguiFormatList* list, Tag tag) {
  if (!tag) return 0;
  for (int32_t i = 1; i < list->count; ++i)
    if (list->tags[i] == tag) return i;
  return -1;
}

void format_menu_build() {
  if (!g_state) return;
  ShguiState& st = *g_state;
  for (int32_t k = 0; k < kShguiListCount; ++k) st.lists[k].count = 0;
  for (int32_t k = 0; k < 4; ++k) {
    ShguiFormatList& l = st.lists[k];
    l.names[0] = message_text_or_empty(kByExtensionText);
    l.extensions[0] = "";
    l.capabilities[0] = kByExtensionFlags;
    l.options[0] = nullptr;
    l.handlers[0] = nullptr;
    l.tags[0] = 0;
    l.count = 1;
  }
  int32_t loads = 0;
  if (ClassSlot* slot = class_find(kHandlerBase)) {
    // Records of a base are listed newest first: walk from the oldest for registration order.
    ClassRecord* last = slot->head;
    while (last && last->next) last = last->next;
    for (ClassRecord* r = last; r; r = r->previous) {
      const auto* h = static_cast<const FileHandler*>(r->descriptor);
      if (!h) continue;
      const uint32_t f = h->capabilities;
      // Load extensions are gathered before the save test, so a handler that only loads still
      // counts. The cap leaves the last slot of the array for the closing null.
      if ((f & kLoadFlag) && (f & kItemKinds) && h->extensions && loads < kShguiLoadExtensionsMax)
        st.load_extensions[loads++] = h->extensions;
      if (!(f & kSaveFlag)) continue;
      // Entry 0 is already counted, hence <=: the picture list takes 18 handlers, count ends at
      // 19, and the terminator fills slot 19, the last of 20. One handler may enter several lists.
      for (int32_t k = 0; k < 4; ++k)
        if ((f & kListFlags[k]) && st.lists[k].count <= kShguiListLimits[k]) list_add(&st.lists[k], r, h);
      const uint32_t kinds = f & kItemKinds;
      // This list has no "By extension" entry, so its count starts at 0 and the test is < to admit
      // at most 3 handlers.
      if (((f & 0x40020) == 0x40020 || kinds == 0x20 || kinds == kItemKinds) &&
          st.lists[kShguiItems].count < kShguiListLimits[kShguiItems])
        list_add(&st.lists[kShguiItems], r, h);
    }
  }
  st.load_extensions[loads] = nullptr;
  for (int32_t k = 0; k < kShguiListCount; ++k) list_end(&st.lists[k]);
  st.lists_built = true;
}

void format_lists_ready() {
  if (g_state && !g_state->lists_built) format_menu_build();
}

// Only clears the flag. The old entries stay in place until format_lists_ready runs, so call that
// before using the lists again.
void shgui_texts_reload() {
  effect_names_forget();
  if (g_state) g_state->lists_built = false;
}

uint8_t* shgui_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical) {
  if (!g_state) return chunk;
  format_lists_ready();
  if (!chunk) return chunk_write();
  chunk_read(chunk, horizontal, vertical);
  return chunk;
}

// A repeated start changes nothing and answers STATUS_OK; starts are not counted, so a single
// shgui_state_end ends the module. On failure the steps already done are undone and the state is
// null again.
Status shgui_state_start() {
  if (g_state) return STATUS_OK;
  // Texts cached by an earlier start belong to a text set that a restart has freed.
  effect_names_forget();
  g_state = new (std::nothrow) ShguiState{};
  if (!g_state) return STATUS_NO_MEMORY;
  shgui_settings_reset(&g_state->settings);
  g_record = ClassRecord{};
  g_record.tag = make_tag("SHGU");
  g_record.base = make_tag("BASE");
  g_record.handler = reinterpret_cast<ClassHandler>(shgui_settings_chunk);
  g_record.descriptor = &kDescriptor;
  Status status = frame_saver_register();
  if (status == STATUS_OK) {
    status = class_register(nullptr, &g_record);
    if (status != STATUS_OK) frame_saver_withdraw();
  }
  if (status != STATUS_OK) {
    delete g_state;
    g_state = nullptr;
  }
  return status;
}

void shgui_state_end() {
  if (!g_state) return;
  effect_names_forget();
  // Undoes the start in reverse order, with the state freed last, after both registrations are
  // gone.
  class_unregister(&g_record);
  frame_saver_withdraw();
  delete g_state;
  g_state = nullptr;
}
