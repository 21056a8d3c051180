// The sound item tip: its text, the start position of a cell and the preview it starts.
#include "windows/level/sound_tip.h"

#include <cstdio>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/text_format.h"
#include "gui/graf_settings.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/window_paint.h"
#include "player/playback_counter.h"
#include "scene/attribute_chain.h"
#include "scene/scene_record.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/sound_preview.h"

namespace {

constexpr uint8_t kCueTag = '*';
// The kind text gets at most 45 characters. Marker words are added only if the text so far and the
// "etc." suffix stay below 56, and the whole line is limited to 100 bytes.
constexpr size_t kKindTextBytes = 45, kWithMarkerBelow = 56, kTipBytes = 100;

// The sound header (rate at byte 0, sample count at byte 8, kind at byte 15) and its size.
const uint8_t* sound_header(AttributeRecord* item, uint32_t* size) {
  auto* header = static_cast<const uint8_t*>(attribute_find(item->next, kSoundHeaderTag, 0, nullptr));
  if (!header) return nullptr;
  *size = attribute_header(const_cast<uint8_t*>(header))->size;
  // Twelve bytes cover both the rate and the sample count, so callers may read either without
  // checking again.
  return *size >= 12 ? header : nullptr;
}

// The GUI text of the sound's kind (byte 15 of a header longer than 15 bytes); a kind without
// its own text takes the one of sounds.
const char* kind_format(const uint8_t* header, uint32_t size) {
  uint32_t id = kTipItemSound;
  switch (size > 15 ? header[15] : 0) {
    case 1: id = kTipItemSoundDialog; break;
    case 2: id = kTipItemSoundMusic; break;
    case 3: id = kTipItemSoundEffect; break;
  }
  // Falls back only when the general text exists; otherwise the specific id is kept for
  // item_tip_gui_text to deal with.
  if (id != kTipItemSound && !gui_text_by_id(id, nullptr) && gui_text_by_id(kTipItemSound, nullptr))
    id = kTipItemSound;
  return item_tip_gui_text(id);
}

uint32_t frames_to_samples(uint32_t frames, uint32_t rate, XsheetRecord* xsheet) {
  uint32_t unused = 0;
  // The converter is used in the opposite direction here: starting from sample 0, it returns the
  // sample that lies the given number of frames on.
  return frames ? sound_sample_to_frame(0, rate, xsheet, &unused, frames) : 0;
}

uint32_t cue_position(AttributeRecord* item, uint32_t number) {
  if (number == 0) return 0;
  auto* cue = static_cast<uint8_t*>(attribute_find_exact(item->next, kCueTag, uint8_t(number)));
  // A cue record too short for its 4-byte position counts as the beginning, like a missing one.
  return cue && attribute_header(cue)->size >= 4 ? be32_read(cue) : 0;
}

}  // namespace

uint32_t sound_cell_start(AttributeRecord* item, XsheetRecord* xsheet, int32_t cell_code,
                          uint32_t frame_offset) {
  uint32_t size = 0;
  const uint8_t* header = item ? sound_header(item, &size) : nullptr;
  if (!header) return 0;
  uint32_t frames = frame_offset, cue = 0;
  if (cell_code < 0) {
    const uint32_t select = uint32_t(cell_code) & 0xFFF;
    // Low bits of 300 add 45 frames to the offset and use no cue; low bits of 7 select cue 7 and
    // leave the offset as it is.
    if (select > 255) frames += select - 255;
    else cue = select;
  } else {
    // Code 0x0203 adds 2 frames and selects cue 3.
    frames += (uint32_t(cell_code) >> 8) & 0xFF;
    cue = uint32_t(cell_code) & 0xFF;
  }
  return cue_position(item, cue) + frames_to_samples(frames, be32_read(header), xsheet);
}

bool sound_tip_text(AttributeRecord* item, XsheetRecord* xsheet, uint32_t frame_offset,
                    uint32_t start, char* out, size_t size) {
  if (size) out[0] = 0;
  uint32_t header_size = 0;
  const uint8_t* header = item ? sound_header(item, &header_size) : nullptr;
  if (!header || size == 0) return false;
  const uint32_t rate = be32_read(header), count = be32_read(header + 8);
  uint32_t frames = 0;
  sound_sample_to_frame(count, rate, xsheet, &frames, 0);
  const size_t limit = size < kTipBytes ? size : kTipBytes;
  char line[kTipBytes];
  const FormatItem items[] = {format_int(int32_t(frames)), format_int(int32_t(rate), true)};
  text_format(kind_format(header, header_size), items, line, kKindTextBytes + 1, 0);
  size_t used = std::strlen(line);
  if (frame_offset) used += size_t(std::snprintf(line + used, sizeof line - used, " %u", frame_offset));
  // snprintf returns the length it wanted to write, which may exceed the buffer; the cap keeps
  // line + used inside it.
  if (used >= sizeof line) used = sizeof line - 1;
  // The first line of marker words at or after the start, when there is room for it.
  AttributeRecord* first = nullptr;
  // Takes the first match in chain order, without comparing positions among the matches.
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag == kSoundMarkerTag && (r->subtag & kMarkerLine) && sound_marker_position(r) >= start) {
      first = r;
      break;
    }
  }
  const char* suffix = item_tip_gui_text(kTipEtc);
  if (first && used + std::strlen(suffix) < kWithMarkerBelow)
    sound_marker_text(first, line + used, 0, uint32_t(sizeof line - used), nullptr, suffix);
  // Cuts the text to the smaller of the caller's buffer and 100 bytes, always with its end mark.
  std::snprintf(out, limit, "%s", line);
  return true;
}

bool sound_tip_show(WindowRecord* window, XsheetRecord* xsheet, AttributeRecord* item,
                    uint32_t frame_offset, int32_t cell_code, char* text, size_t size, int32_t x,
                    int32_t y) {
  const uint32_t start = sound_cell_start(item, xsheet, cell_code, frame_offset);
  if (!window || !sound_tip_text(item, xsheet, frame_offset, start, text, size)) return false;
  show_tip(window, nullptr, text, nullptr, 0, x, y);
  // During a playback the tip stays a plain one: no preview starts and sound_tip_handler is not
  // installed, so nothing has to be stopped later.
  if (playback_busy(0) != STATUS_OK || !xsheet || !xsheet->scene) return true;
  sound_preview_start(xsheet, item, start);
  // The flag and the painter belong together; sound_tip_handler takes both back when the tip goes
  // down.
  window->flags |= WINDOW_OVERLAY_SELF;
  window->overlay_painter = sound_tip_handler;
  return true;
}

int sound_tip_handler(WindowRecord* window) {
  // With the overlay flag set the tip is still up and just needs painting; without it this call is
  // the taking down.
  if (window->flags & WINDOW_OVERLAY) return tip_paint_text(window);
  sound_preview_stop();
  // The handler is unhooked before the repaint, so that the drawing below no longer finds it as
  // the window's painter.
  window->flags &= ~WINDOW_OVERLAY_SELF;
  window->overlay_painter = nullptr;
  const Rect area = window->overlay_rect;
  window_clear(window, &area);
  window_draw_gadgets(window, &area);
  return 0;
}
