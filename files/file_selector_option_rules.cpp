// The option panel's rules (see file_selector_option_rules.h).
#include "files/file_selector_option_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "files/extension_list.h"
#include "files/file_handler.h"
#include "files/message_texts.h"

namespace {

// Decides which parts the option panel shows for the chosen format and reads or stores the value
// behind each part. A value lives in the option word when the format's HandlerOptions names a bit
// for it, else in the request's flags or mode word; each reader and its setter must choose the
// place by the same test, or the panel would show something other than what was set. The menu
// builders fill arrays of the caller, whose formatted texts point into a shared buffer that must
// outlive the menu. Changing the quality can also change the extension of the file name.
constexpr uint64_t kSlotFlags[kToggleSlots] = {0x2000000, 0x4000000, 0x80000000, 0x8000000,
                                               0x20000000, 0x4000,    0x800,      0x1000,
                                               0x40000000};
// The same positions as the first eight entries of kSlotFlags. The ninth slot is missing because
// option_parts_active decides it separately.
constexpr uint32_t kSlotCapabilities[8] = {0x2000000, 0x4000000, 0x80000000, 0x8000000,
                                           0x20000000, 0x4000,    0x800,      0x1000};
constexpr int32_t standard_frame_widths[] = {176,  320,  352,  640,  720,  768,  800,  960, 1024,
                                             1280, 1440, 1920, 1998, 2048, 3840, 3996, 4096};
constexpr int32_t standard_frame_heights[] = {144, 240, 288,  480,  576,  600, 720,
                                              768, 858, 1024, 1080, 1716, 2160};
// Entry i of a size table uses text first + 2 * i, so width 640 at index 3 uses 37505 + 6 = 37511.
// Inserting a size shifts the texts of all entries after it.
constexpr uint32_t kFirstWidthText = 37505, kFirstHeightText = 37553;
constexpr uint32_t kFullWidth = 20580, kHalfWidth = 20582, kMovieWidth = 20584;
constexpr uint32_t kFullHeight = 20586, kHalfHeight = 20588, kMovieHeight = 20590;
constexpr uint32_t kRateTexts[] = {20689, 20691, 20693, 20695};
constexpr int32_t kRates[] = {11025, 22050, 44100, 48000};
constexpr uint32_t kOriginalRate = 20592;

bool labelled(const HandlerOptions* o, int slot) {
  return o && (o->first_labels[slot] || o->second_labels[slot]);
}

// Appends a formatted entry to the shared buffer; false when it does not fit.
bool entry_format(uint32_t text_id, int32_t number, char* buffer, uint32_t capacity,
                  uint32_t* used, const char** out) {
  if (*used >= capacity) return false;
  // The message text itself is the format string, so a text used here may take one int and nothing
  // more. The space in use grows only on success: with 12 bytes left, a text of 12 characters
  // needs 13 and is refused, leaving the buffer position as it was.
  int n = std::snprintf(buffer + *used, capacity - *used, message_text_or_empty(text_id), number);
  if (n < 0 || uint32_t(n) + 1 > capacity - *used) return false;
  *out = buffer + *used;
  *used += uint32_t(n) + 1;
  return true;
}

}  // namespace

QualityChoice quality_choice(const HandlerOptions* o) {
  // The plain slider stands unless the labels say otherwise. A quality label with level labels
  // gives a titled menu, a quality label alone the format's slider, a single level label a box,
  // and several level labels a menu without a title.
  QualityChoice c{kQualitySlider, nullptr, {}, 0};
  if (!o) return c;
  auto levels_from = [&](bool first) {
    // Takes at most four labels and stops at the first gap, so levels needs room for five pointers
    // with the closing null.
    for (int s = kLevelSlot; s < kLevelSlot + 4; ++s) {
      const char* t = first ? o->first_labels[s] : o->second_labels[s];
      if (!t) break;
      c.levels[c.level_count++] = t;
    }
    c.levels[c.level_count] = nullptr;
  };
  if (labelled(o, kQualitySlot)) {
    c.label = slot_label(o, kQualitySlot);
    if (labelled(o, kLevelSlot)) {
      c.mode = kQualityMenu;
      // The first level slot decides which label list is used for the whole menu; the two lists
      // are not mixed.
      levels_from(o->first_labels[kLevelSlot] != nullptr);
    } else {
      c.mode = kQualityFormatSlider;
    }
  } else if (labelled(o, kLevelSlot) && !labelled(o, kLevelSlot + 1)) {
    c.mode = kQualityBox;
    c.label = slot_label(o, kLevelSlot);
  } else if (labelled(o, kLevelSlot)) {
    c.mode = kQualityMenu;
    levels_from(o->first_labels[kLevelSlot] != nullptr);
  }
  return c;
}

const HandlerOptions* chosen_options(const FileRequest* r) {
  return r->options && r->chosen_format >= 0 ? r->options[r->chosen_format] : nullptr;
}

uint32_t chosen_capabilities(const FileRequest* r) {
  // Without a capability table nearly everything counts as offered. Bit 0x40000 stays clear
  // because it would suppress the gamma part in option_parts_active.
  return r->capabilities && r->chosen_format >= 0 ? r->capabilities[r->chosen_format]
                                                  : ~uint32_t(0x40000);
}

const char* slot_label(const HandlerOptions* o, int slot) {
  if (!o) return nullptr;
  return o->first_labels[slot] ? o->first_labels[slot] : o->second_labels[slot];
}

int32_t slot_option_bit(const HandlerOptions* o, int slot) {
  if (!o) return -1;
  // Slots 8 and 9 continue in more, so slot 9 reads more[1]. Values of 32 and up, kNoOptionBit
  // among them, become -1.
  uint8_t bit = slot < 8 ? o->bits[slot] : o->more[slot - 8];
  return bit < 32 ? int32_t(bit) : -1;
}

uint64_t slot_request_flag(int slot) { return kSlotFlags[slot]; }

bool toggle_state(const FileRequest* r, int slot) {
  int32_t bit = slot_option_bit(chosen_options(r), slot);
  // The format's own bit takes precedence; the request flag counts only when the format names
  // none.
  if (bit >= 0) return (r->option_word >> bit) & 1;
  return (r->flags & kSlotFlags[slot]) != 0;
}

void toggle_set(FileRequest* r, int slot, bool on) {
  int32_t bit = slot_option_bit(chosen_options(r), slot);
  if (bit >= 0) {
    r->option_word = on ? r->option_word | (1u << bit) : r->option_word & ~(1u << bit);
  } else {
    // The table entries are 64 bits wide, so the complement has its upper bits set and clears
    // nothing but this flag.
    r->flags = on ? r->flags | kSlotFlags[slot] : r->flags & ~kSlotFlags[slot];
  }
}

uint32_t option_parts_active(const FileRequest* r) {
  uint32_t cap = chosen_capabilities(r);
  const HandlerOptions* o = chosen_options(r);
  uint32_t parts = 0;
  for (int slot = 0; slot < 8; ++slot)
    if (cap & kSlotCapabilities[slot]) parts |= option_part_of_slot(slot);
  bool dither = cap & 0x40000000;
  // For a format with a second label in slot 8, the capability alone is not enough: dithering then
  // also requires render mode 3.
  if (o && o->second_labels[8]) {
    dither = render_mode(r) == 3 && (!r->capabilities || (cap & 0x40000000));
  }
  if (dither) parts |= kPartDither;
  if (cap & 0x2000) parts |= kPartInterlace;
  if (cap & (0x8000 | 0x400)) parts |= kPartCounter;
  if ((cap & 0x10000000) && (cap & 0x10000)) parts |= kPartRenderStereo;
  if ((cap & 0x10000) || ((r->flags & kGroupTransparent) && !(r->flags & kGroupMovie)))
    parts |= kPartFrameSize;
  bool level_texts = labelled(o, kLevelSlot);
  // Bit 0x1000 without 0x20000 rules out quality in the cases below, except for a movie or where
  // level labels ask for it.
  bool preview_only = (cap & 0x1000) && !(cap & 0x20000);
  bool quality;
  // The first matching case wins, so the test for frame size with movie must precede the one for
  // frame size alone.
  if ((r->flags & kGroupFrameSize) && (r->flags & kGroupMovie))
    quality = level_texts || (cap & 0x10000);
  else if (r->flags & kGroupFrameSize)
    quality = level_texts || (!preview_only && (cap & (0x10000 | 0x10000000)));
  else if (r->flags & kGroupRate)
    quality = !preview_only && !(cap & (0x40 | 0x100 | 0x200));
  else
    quality = !preview_only && (cap & 0x10000);
  if (quality) parts |= kPartQuality;
  if (cap & 0x10000) parts |= kPartRate;
  if (cap & 0x400) parts |= kPartPattern;
  if ((cap & 0x10000000) || ((cap & 0x2000) && (cap & 0x10000))) parts |= kPartRange;
  // Bit 0x40000 removes the gamma part even when both other bits are present.
  if ((cap & 0x10000000) && (cap & 0x10000) && !(cap & 0x40000)) parts |= kPartGamma;
  return parts;
}

uint32_t quality_byte(const FileRequest* r) { return uint32_t(r->mode_word) & 0xFF; }

void quality_byte_set(FileRequest* r, uint32_t q) {
  // Only the low byte is replaced, because bits 10 to 15 of the same word hold the stereo and
  // render modes.
  r->mode_word = int32_t((uint32_t(r->mode_word) & ~0xFFu) | (q & 0xFF));
}

bool quality_box_state(const FileRequest* r) {
  int32_t bit = slot_option_bit(chosen_options(r), kQualitySlot);
  // Without a bit the box is on from 128 upwards; quality_box_set stores 0 or 255, well clear of
  // that limit.
  return bit >= 0 ? ((r->option_word >> bit) & 1) : quality_byte(r) >= 128;
}

void quality_box_set(FileRequest* r, bool on) {
  int32_t bit = slot_option_bit(chosen_options(r), kQualitySlot);
  if (bit >= 0) r->option_word = on ? r->option_word | (1u << bit) : r->option_word & ~(1u << bit);
  else quality_byte_set(r, on ? 255 : 0);
}

int32_t quality_level(const FileRequest* r, int32_t levels) {
  if (levels < 1) return 0;
  int32_t bit = slot_option_bit(chosen_options(r), kQualitySlot);
  // Two bits are read, so a bit of 31 has no neighbour and falls back to the byte. There, 200 with
  // 3 levels gives 600 / 256 = 2.
  int32_t level = bit >= 0 && bit < 31 ? int32_t((r->option_word >> bit) & 3)
                                       : int32_t(quality_byte(r)) * levels / 256;
  // Two bits can hold 3, which a menu of three levels reads as 2.
  return std::min(level, levels - 1);
}

void quality_level_set(FileRequest* r, int32_t level, int32_t levels) {
  int32_t bit = slot_option_bit(chosen_options(r), kQualitySlot);
  if (bit >= 0 && bit < 31) {
    r->option_word = (r->option_word & ~(3u << bit)) | (uint32_t(level & 3) << bit);
  } else if (levels > 1) {
    // Spreads the levels over the byte so that quality_level reads them back: level 1 of 3 stores
    // 127, and 127 * 3 / 256 is 1 again. A single level stores nothing, which also avoids dividing
    // by zero.
    quality_byte_set(r, uint32_t(level * 255 / (levels - 1)));
  }
}

bool quality_high(const FileRequest* r, int32_t format) {
  const HandlerOptions* o = r->options && format >= 0 ? r->options[format] : nullptr;
  int32_t bit = slot_option_bit(o, kQualitySlot);
  // The bit answers only for a box. In a menu it is the low half of a pair, and level 2 would have
  // it clear.
  if (bit >= 0 && quality_choice(o).mode == kQualityBox) return (r->option_word >> bit) & 1;
  return quality_byte(r) > 126;
}

bool quality_name_follow(FileRequest* r) {
  if (!r->extension_lists || r->chosen_format < 0) return false;
  const char* list = r->extension_lists[r->chosen_format];
  // Only lists beginning with '<' take part in the swap between entries 1 and 2.
  if (!list || list[0] != '<') return false;
  // Without a replacement list the call serves to find the matching entry; 0 means the name has
  // none of these extensions.
  int32_t entry = extension_match_replace(r->name, kPathSize, list, nullptr, 0);
  if (entry == 0) return false;
  const bool high = quality_high(r, r->chosen_format);
  // High quality moves entry 1 to entry 2, low quality moves entry 2 or later back to 1. A name
  // that already agrees is left alone and answers false.
  if (high && entry == 1) return extension_match_replace(r->name, kPathSize, list, list, 2) != 0;
  if (!high && entry >= 2) return extension_match_replace(r->name, kPathSize, list, list, 1) != 0;
  return false;
}

Status request_extension_add(FileRequest* r, const char* list) {
  const Status status = file_name_add_extension(r->name, list, 0);
  // The follow step looks up the chosen format's list by itself, so list should be that same list.
  // Its outcome does not affect the status returned.
  if (status == STATUS_OK && list[0] == '<' && (r->flags & kGroupQuality)) quality_name_follow(r);
  return status;
}

int32_t size_menu_entries(const FileRequest* r, bool height, const char** texts,
                          int32_t* values, char* buffer, uint32_t capacity, uint32_t* used) {
  const int32_t* sizes = height ? standard_frame_heights : standard_frame_widths;
  int32_t count = height ? int32_t(std::size(standard_frame_heights))
                         : int32_t(std::size(standard_frame_widths));
  uint32_t first = height ? kFirstHeightText : kFirstWidthText;
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < kSizeMenuMax; ++i) {
    texts[n] = message_text_or_empty(first + 2 * uint32_t(i));
    values[n++] = sizes[i];
  }
  // The width is in the upper 16 bits and the height in the lower: 0x02D00240 is 720 by 576. A
  // size of 0 adds no entries.
  int32_t full = height ? (r->size_word & 0xFFFF) : int32_t((uint32_t(r->size_word) >> 16) & 0xFFFF);
  if (full > 0) {
    bool movie = r->flags & (height ? kRequestMovieHeight : kRequestMovieWidth);
    uint32_t full_text = height ? (movie ? kMovieHeight : kFullHeight) : (movie ? kMovieWidth : kFullWidth);
    uint32_t half_text = height ? kHalfHeight : kHalfWidth;
    // Rounds up, so 575 becomes 288.
    int32_t half = (full + 1) / 2;
    // The half size is tried only after the full size fitted. An entry that does not fit is not
    // counted, and the closing null takes its place, so texts needs one pointer more than
    // kSizeMenuMax.
    if (n < kSizeMenuMax && entry_format(full_text, full, buffer, capacity, used, &texts[n])) {
      values[n++] = full;
      if (n < kSizeMenuMax && entry_format(half_text, half, buffer, capacity, used, &texts[n]))
        values[n++] = half;
    }
  }
  texts[n] = nullptr;
  return n;
}

int32_t rate_menu_entries(const FileRequest* r, const char** texts, int32_t* values,
                          char* buffer, uint32_t capacity, uint32_t* used) {
  int32_t n = 0;
  for (int i = 0; i < 4; ++i) {
    texts[n] = message_text_or_empty(kRateTexts[i]);
    values[n++] = kRates[i];
  }
  // Here the size word is one whole number, the rate, not a packed pair. With this entry and the
  // closing null, texts needs room for six pointers.
  if (r->size_word > 0 && entry_format(kOriginalRate, r->size_word, buffer, capacity, used, &texts[n]))
    values[n++] = r->size_word;
  texts[n] = nullptr;
  return n;
}

uint32_t request_rate(const FileRequest* r) {
  // The rate shares the frame size fields: 48000 fits in the height with width 0, while 96000 is
  // stored as width 1 and height 30464.
  return uint32_t(r->frame_height) | (uint32_t(r->frame_width) << 16);
}

void request_rate_set(FileRequest* r, uint32_t rate) {
  r->frame_height = uint16_t(rate & 0xFFFF);
  r->frame_width = uint16_t(rate >> 16);
}

int32_t gamma_entry(const FileRequest* r) {
  // Menu entry 0 stands for no gamma, which the request stores as 8; gamma_mode_of_entry turns it
  // back.
  return r->gamma_mode >= 1 && r->gamma_mode <= 4 ? r->gamma_mode : 0;
}

int32_t gamma_mode_of_entry(int32_t entry) { return entry >= 1 && entry <= 4 ? entry : 8; }

int32_t stereo_mode(const FileRequest* r) {
  // Bits 10 to 13 hold the mode. Masking after the shift drops copies of the sign bit, and the
  // values 14 and 15 read as 0.
  int32_t mode = (r->mode_word >> 10) & 0xF;
  return mode > 13 ? 0 : mode;
}

void stereo_mode_set(FileRequest* r, int32_t mode) {
  r->mode_word = int32_t((uint32_t(r->mode_word) & ~(0xFu << 10)) | (uint32_t(mode & 0xF) << 10));
}

int32_t render_mode(const FileRequest* r) { return (r->mode_word >> 14) & 3; }

void render_mode_set(FileRequest* r, int32_t mode) {
  // Bits 14 and 15, directly above the stereo mode: mode 3 sets 0xC000.
  r->mode_word = int32_t((uint32_t(r->mode_word) & ~(3u << 14)) | (uint32_t(mode & 3) << 14));
}

int32_t frame_by_frame_state(const FileRequest* r) {
  if (r->flags & kSlotFlags[0]) return 1;
  if (toggle_state(r, 0)) return 1;
  // State 2 is kept in bit 31, which option_bits_take does not give to a format, so it cannot
  // collide with a format's option.
  return (r->option_word & 0x80000000u) ? 2 : 0;
}

void frame_by_frame_set(FileRequest* r, int32_t state) {
  // State 2 has its low bit clear, so it switches the toggle off and sets bit 31; state 1 does the
  // reverse and state 0 clears both.
  toggle_set(r, 0, state & 1);
  r->option_word = state == 2 ? r->option_word | 0x80000000u : r->option_word & ~0x80000000u;
}
