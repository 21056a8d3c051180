// Settings records: the family head, the monitor settings and the format presets as bytes, and
// the format presets' values taken from and put into a file request.
#include "files/settings_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/extension_list.h"
#include "foundation/byte_order.h"

namespace {

// Turns small settings records into bytes and back, and moves a file selector's option values
// between such a record and its request. On saving, format_presets_from_request gathers the values
// and format_presets_encode lays them out; on loading, format_presets_decode checks and unpacks
// the body before format_presets_to_request applies it. The head is written and checked apart from
// the body. No state is kept between calls.
constexpr Tag kFamily = make_tag("ZEMB");
constexpr uint32_t kFlagNotFromFile = 0x20;

constexpr uint64_t kShowsFrameSize = 0x10;
constexpr uint64_t kShowsRate = 0x20;
constexpr uint64_t kShowsMovieOptions = 0x40;
constexpr uint32_t kModeQuality = 0xFF;
constexpr uint32_t kModeStereoShift = 10, kModeStereo = 0xFu << kModeStereoShift;
constexpr uint32_t kModeRenderShift = 14, kModeRender = 0x3u << kModeRenderShift;
constexpr uint32_t kFrameByFrame = 0x2000000;
constexpr uint32_t kOptionWordThreeState = 0x80000000;

// The first extension of a list (marks skipped), at most ten characters.
void first_extension(const char* list, char* out) {
  out[0] = 0;
  if (!list) return;
  while (*list == '#' || *list == '&' || *list == '%' || *list == '<') ++list;
  uint32_t n = 0;
  while (list[n] && list[n] != '/' && n < kPresetsExtensionMax) {
    out[n] = list[n];
    ++n;
  }
  out[n] = 0;
}

}  // namespace

void settings_head_put(uint8_t* head, Tag kind, uint32_t number) {
  be32_write(head, kFamily);
  be32_write(head + 4, kind);
  be32_write(head + 8, number);
}

Status settings_head_check(const uint8_t* head, size_t length, Tag kind, uint32_t* number) {
  // The length is tested first, so a short buffer is not read past its end; on a mismatch number
  // keeps its old value.
  if (length < kSettingsHeadSize || be32_read(head) != kFamily || be32_read(head + 4) != kind)
    return STATUS_DAMAGED;
  *number = be32_read(head + 8);
  return STATUS_OK;
}

void monitor_body_put(const GammaRecord* gamma, uint8_t* body) {
  body[0] = uint8_t(gamma->flags);
  // Points are stored from the last to the first with the four curves side by side: point 9 of
  // curve 0 goes to byte 1, point 0 of curve 3 to byte 40.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 10; ++k) body[1 + 4 * (9 - k) + c] = gamma->curves[c][k];
}

void monitor_body_take(const uint8_t* body, GammaRecord* gamma) {
  // Only the low byte is replaced. With record flags 0x120 and a stored byte 0x03 the result is
  // 0x123: 0x100 lies above the byte, and 0x20 is the record's own.
  gamma->flags = (gamma->flags & ~0xFFu) | (gamma->flags & kFlagNotFromFile) |
                 (body[0] & ~kFlagNotFromFile);
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 10; ++k) gamma->curves[c][k] = body[1 + 4 * (9 - k) + c];
}

uint32_t format_presets_encode(const FormatPresets& p, uint8_t* body) {
  // All kPresetsBodyMax bytes are cleared, so body needs that room whatever length is answered;
  // the zeros also serve as the terminators that at steps over.
  std::memset(body, 0, kPresetsBodyMax);
  be32_write(body, p.flags);
  body[4] = p.quality;
  body[5] = p.gamma_mode;
  be16_write(body + 6, p.width);
  be16_write(body + 8, p.height);
  be32_write(body + 10, p.rate);
  uint32_t at = 14;
  uint32_t e = uint32_t(strnlen(p.extension, kPresetsExtensionMax));
  std::memcpy(body + at, p.extension, e);
  at += e + 1;
  uint32_t t = uint32_t(strnlen(p.pattern, kPresetsPatternMax));
  std::memcpy(body + at, p.pattern, t);
  at += t + 1;
  if (p.overlay_mode || p.stereo_mode || p.render_mode) {
    // With overlay 1, stereo 9 and render 2 this byte is 1 + 72 + 128 = 201. Read alone it gives
    // render 3, because bit 6 is also the stereo mode's top bit; the next byte, 0x29, gives 9 and
    // 2 back.
    body[at++] = uint8_t((p.overlay_mode & 7) | ((p.stereo_mode & 15) << 3) |
                         ((p.render_mode & 3) << 6));
    body[at++] = uint8_t((p.stereo_mode & 15) | ((p.render_mode & 3) << 4));
  }
  return std::max(at, kPresetsBodyMin);
}

Status format_presets_decode(const uint8_t* body, uint32_t length, FormatPresets* out) {
  if (length < kPresetsBodyMin || length > kPresetsBodyMax) return STATUS_DAMAGED;
  FormatPresets p{};
  p.flags = be32_read(body);
  p.quality = body[4];
  p.gamma_mode = body[5];
  p.width = be16_read(body + 6);
  p.height = be16_read(body + 8);
  p.rate = be32_read(body + 10);
  uint32_t at = 14;
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(body + at, 0, length - at));
  if (!end) return STATUS_DAMAGED;
  uint32_t e = uint32_t(end - (body + at));
  // A longer extension is cut to what fits, but at still moves by its full length, so the pattern
  // is found in its place. The zeroed p supplies the terminator.
  std::memcpy(p.extension, body + at, std::min(e, kPresetsExtensionMax));
  at += e + 1;
  // A body may end here: it decodes well with has_pattern false, and format_presets_to_request
  // then keeps the request's own pattern.
  if (at < length) {
    end = static_cast<const uint8_t*>(std::memchr(body + at, 0, length - at));
    if (!end) return STATUS_DAMAGED;
    uint32_t t = uint32_t(end - (body + at));
    std::memcpy(p.pattern, body + at, std::min(t, kPresetsPatternMax));
    p.has_pattern = true;
    at += t + 1;
    if (at < length) {
      uint8_t packed = body[at++];
      p.has_modes = true;
      p.overlay_mode = packed & 7;
      if (at < length) {
        // The byte after the packed one holds both modes whole.
        p.stereo_mode = body[at] & 15;
        p.render_mode = (body[at] >> 4) & 3;
      } else {
        p.stereo_mode = (packed >> 3) & 15;
        p.render_mode = (packed >> 6) & 3;
      }
    }
  }
  *out = p;
  return STATUS_OK;
}

uint32_t file_request_rate(const FileRequest* r) {
  // A rate of 96000 is 0x17700, so the width field holds 1 and the height field 0x7700; rates up
  // to 65535 leave the width 0.
  return (uint32_t(r->frame_width) << 16) | r->frame_height;
}

void file_request_rate_set(FileRequest* r, uint32_t rate) {
  r->frame_width = uint16_t(rate >> 16);
  r->frame_height = uint16_t(rate);
}

void format_presets_from_request(const FileRequest* r, FormatPresets* p) {
  *p = FormatPresets{};
  p->flags = uint32_t(r->flags);
  p->quality = uint8_t(r->mode_word & kModeQuality);
  p->gamma_mode = (r->gamma_mode >= 1 && r->gamma_mode <= 4) ? uint8_t(r->gamma_mode) : 0;
  if (r->flags & kShowsFrameSize) {
    p->width = r->frame_width;
    p->height = r->frame_height;
  } else if (r->flags & kShowsRate) {
    p->rate = file_request_rate(r);
  }
  if (r->extension_lists && r->chosen_format >= 0)
    first_extension(r->extension_lists[r->chosen_format], p->extension);
  if (r->name_pattern) std::snprintf(p->pattern, sizeof p->pattern, "%s", r->name_pattern);
  p->overlay_mode = uint8_t(r->overlay_counter & 7);
  p->stereo_mode = uint8_t((uint32_t(r->mode_word) & kModeStereo) >> kModeStereoShift);
  p->render_mode = uint8_t((uint32_t(r->mode_word) & kModeRender) >> kModeRenderShift);
}

void format_presets_to_request(const FormatPresets& p, FileRequest* r, bool fourth_render_choice) {
  // All three fields are cleared first because the new values are put in with OR; without stored
  // modes or shown movie options the two modes stay 0.
  uint32_t mode = uint32_t(r->mode_word) & ~(kModeStereo | kModeRender | kModeQuality);
  r->mode_word = int32_t(mode | p.quality);
  r->gamma_mode = p.gamma_mode ? p.gamma_mode : 8;
  if (r->flags & kShowsFrameSize) {
    if (p.width) r->frame_width = p.width;
    if (p.height) r->frame_height = p.height;
  } else if ((r->flags & kShowsRate) && p.rate) {
    file_request_rate_set(r, p.rate);
  }
  // The mask is widened to 64 bits before it is inverted, so the request's upper 32 flag bits
  // survive.
  r->flags = (r->flags & ~uint64_t(kPresetsFlagsTaken)) | (p.flags & kPresetsFlagsTaken);
  // Frame by frame gives the check box state 1; otherwise the option word's bit 31 (state 2)
  // stays as it was.
  if (p.flags & kFrameByFrame) r->option_word &= ~kOptionWordThreeState;
  r->overlay_counter = 0;
  if (r->extension_lists && p.extension[0]) {
    char name[kPresetsExtensionMax + 2];
    std::snprintf(name, sizeof name, ".%s", p.extension);
    int32_t format = extension_lists_match(name, r->extension_lists);
    if (format > 0) r->chosen_format = format - 1;
  }
  if (p.has_pattern && r->name_pattern) {
    // Copies a fixed 500 bytes, so the request's pattern buffer needs room for 501 however short
    // the text is.
    std::memcpy(r->name_pattern, p.pattern, kPresetsPatternMax);
    r->name_pattern[kPresetsPatternMax] = 0;
  }
  if (p.has_modes && (r->flags & kShowsMovieOptions)) {
    r->overlay_counter = p.overlay_mode > 2 ? 0 : p.overlay_mode;
    uint32_t render = (p.render_mode == 3 && !fourth_render_choice) ? 0 : p.render_mode;
    uint32_t stereo = p.stereo_mode > 13 ? 0 : p.stereo_mode;
    r->mode_word = int32_t(uint32_t(r->mode_word) | (stereo << kModeStereoShift) |
                           (render << kModeRenderShift));
  }
}
