// Configuration option keywords (see display_options.h).
#include "display/display_options.h"

#include <cstdlib>
#include <cstring>

#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/x11_entries.h"
#include "foundation/log.h"

// Turns keyword lines of the configuration into values in g_display_options, and for a few
// keywords into g_display as well. The line parsers share one loop: skip separators, match a
// keyword at the cursor, step past it, then let a helper consume its value through the same
// cursor. Settings persist between calls, so later lines add to or replace earlier ones until
// display_options_reset. A word outside the table ends the line; in window_options_parse the rest
// then goes to a hook.
DisplayOptions g_display_options = {DISPLAY_UTF8, 0, 100, 100, 100, {0}, 100, 0, 50, 50, 100,
                                    100,          0, 0,   0,   0};

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// Stops at the terminating zero, which is not a separator; the parsers rely on that to detect the
// end of the line.
const char* skip_separators(const char* p) {
  while (is_separator(*p)) ++p;
  return p;
}

// Reads the value after a keyword: directly or after one '='; decimal, 0x hexadecimal or
// leading-0 octal. A number that cannot be read counts as 0.
uint32_t read_value(const char*& p) {
  if (*p == '=') ++p;
  // A digit must come first, since strtoull would also accept blanks and a sign. Otherwise the
  // cursor stays put, so in "speed=fast" the speed becomes 0 and "fast" is tried as the next
  // keyword.
  if (*p < '0' || *p > '9') return 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(p, &end, 0);
  p = end;
  return uint32_t(v);
}

// The keyword the text at p begins with, from a table; answers its index or -1.
int match_keyword(const char* p, const char* const* words, int count) {
  // Only the beginning is compared, so "speed80" works without a separator. The first hit wins: a
  // new word that extends an existing one must stand before it in the table.
  for (int i = 0; i < count; ++i) {
    size_t n = std::strlen(words[i]);
    if (std::strncmp(p, words[i], n) == 0) return i;
  }
  return -1;
}

// Clamps to 50 to 500, so an unreadable value, read as 0, gives 50. The sizes round up: 150 makes
// the minimum 3099 / 100 = 30 and the grip 2649 / 100 = 26. At 100, or without the motif_wm_hints
// atom, they stay as they are.
void guiscale_set(uint32_t value) {
  int32_t v = value < 50 ? 50 : value > 500 ? 500 : int32_t(value);
  g_display_options.guiscale = v;
  if (v != 100 && g_display.motif_wm_hints != None) {
    g_display.min_width = g_display.min_height = (v * 20 + 99) / 100;
    g_display.grip_width = g_display.grip_height = (v * 17 + 99) / 100;
  }
}

void utf8_text_read(const char*& p) {
  char* out = g_display_options.utf8_text;
  int n = 0;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') {
      // Bytes beyond the buffer are dropped but still consumed, so parsing resumes after the text
      // and not inside it.
      if (n < DISPLAY_UTF8_TEXT_SIZE - 1) out[n++] = *p;
      ++p;
    }
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') {
      if (n < DISPLAY_UTF8_TEXT_SIZE - 1) out[n++] = *p;
      ++p;
    }
  }
  out[n] = 0;
}

// Reads a slot digit and an axis digit: "xinput=23" gives tablet 2 pressure axis 3, while an axis
// outside 0 to 5 stores -1. The slot limit of 6 must match TABLET_SLOTS.
void xinput_read(const char*& p) {
  if (*p == '=') ++p;
  char slot = p[0];
  char axis = slot ? p[1] : 0;
  if (slot >= '0' && slot <= '6') {
    int index = slot - '0';
    g_display.tablets[index].pressure_axis = (axis >= '0' && axis <= '5') ? axis - '0' : -1;
  }
  // Two characters are passed over, never beyond the end of the line.
  for (int i = 0; i < 2 && *p; ++i) ++p;
}

// Takes the rest of the line as the display name, trimmed of blanks and cut to 255 bytes. Once a
// second display is set, later requests do nothing.
void second_display_open(const char* name) {
  if (*name == '=') ++name;
  while (*name == ' ' || *name == '\t') ++name;
  char buffer[256];
  size_t n = std::strcspn(name, "\r\n");
  if (n >= sizeof buffer) n = sizeof buffer - 1;
  std::memcpy(buffer, name, n);
  while (n > 0 && (buffer[n - 1] == ' ' || buffer[n - 1] == '\t')) --n;
  buffer[n] = 0;
  if (g_display.second || x11_library_ensure() != STATUS_OK) return;
  Display* display = x11_call(XOpenDisplay)(buffer);
  if (!display) {
    log_remark("Cannot open the playback display");
    return;
  }
  DisplayContext* context = &g_display.second_storage;
  *context = DisplayContext{};
  if (display_context_fill(context, display) != STATUS_OK) {
    x11_call(XCloseDisplay)(display);
    return;
  }
  // Published only after the context is filled, so a failed open or fill leaves the pointer null.
  g_display.second = context;
}

}  // namespace

void display_options_reset() {
  DisplayOptions& o = g_display_options;
  o.utf8_text[0] = 0;
  o.play_percent = 100;
  o.play_left = 50;
  o.play_top = 50;
  o.play_shape = 0;
  o.play_distortion = 100;
  o.distortion = 100;
  o.speed = 100;
  o.printer_distortion = 100;
  // Device keywords append to this list, so without emptying it a reread configuration would
  // repeat its paths.
  o.printer_devices[0] = 0;
  o.audio_flags = 0;
  o.capture_flags = 0;
  o.qt_width = 0;
  o.qt_height = 0;
}

void display_options_parse(const char* line) {
  // The case numbers below are indexes into this table; both must change together.
  static const char* const kWords[] = {
      "xyimage", "zimage",  "noshared", "dither",   "rgb",     "gray",     "lowtohigh",
      "slow",    "noutf8",  "noxinput", "oldwheel", "flipzoom", "palette", "distortion",
      "speed",   "utf8",    "xinput",   "guiscale"};
  DisplayOptions& o = g_display_options;
  const char* p = line ? line : "";
  for (;;) {
    p = skip_separators(p);
    if (!*p) return;
    int k = match_keyword(p, kWords, int(sizeof kWords / sizeof *kWords));
    if (k < 0) return;
    p += std::strlen(kWords[k]);
    switch (k) {
      // Of xyimage and zimage the first one given wins, as each is ignored while the other's flag
      // is set.
      case 0: if (!(o.flags & DISPLAY_ZIMAGE)) o.flags |= DISPLAY_XYIMAGE; break;
      case 1: if (!(o.flags & DISPLAY_XYIMAGE)) o.flags |= DISPLAY_ZIMAGE; break;
      case 2: o.flags |= DISPLAY_NOSHARED; break;
      case 3: o.flags |= DISPLAY_DITHER; break;
      case 4: o.flags |= DISPLAY_RGB; break;
      case 5: o.flags |= DISPLAY_GRAY; break;
      case 6: o.flags |= DISPLAY_LOWTOHIGH; break;
      case 7: o.flags |= DISPLAY_SLOW; break;
      case 8: o.flags &= ~DISPLAY_UTF8; break;
      case 9: o.flags |= DISPLAY_NOXINPUT; break;
      case 10: o.flags |= DISPLAY_OLDWHEEL; break;
      case 11: o.flags |= DISPLAY_FLIPZOOM; break;
      case 12: o.palette = int32_t(read_value(p)); break;
      case 13: o.distortion = int32_t(read_value(p)); break;
      case 14: o.speed = int32_t(read_value(p)); break;
      case 15:
        o.flags |= DISPLAY_UTF8;
        // The text is replaced only after '='; a bare "utf8" just sets the flag.
        if (*p == '=') {
          ++p;
          utf8_text_read(p);
        }
        break;
      case 16: xinput_read(p); break;
      case 17: guiscale_set(read_value(p)); break;
    }
  }
}

void window_options_parse(const char* line) {
  static const char* const kWords[] = {"percent", "left", "top", "distortion",
                                       "shape",   "vt",   "xdpy"};
  DisplayOptions& o = g_display_options;
  const char* p = line ? line : "";
  for (;;) {
    p = skip_separators(p);
    if (!*p) return;
    int k = match_keyword(p, kWords, int(sizeof kWords / sizeof *kWords));
    if (k < 0) {
      // The hook gets the unmatched word together with everything after it.
      g_display_hooks.preferred_display_device(p);
      return;
    }
    p += std::strlen(kWords[k]);
    switch (k) {
      case 0: o.play_percent = int32_t(read_value(p)); break;
      case 1: o.play_left = int32_t(read_value(p)); break;
      case 2: o.play_top = int32_t(read_value(p)); break;
      case 3: o.play_distortion = int32_t(read_value(p)); break;
      case 4: {
        o.play_shape = 0;
        uint64_t w = read_value(p);
        uint64_t h = 0;
        if (*p == ':') {
          ++p;
          h = read_value(p);
        }
        // Stores the width's share of width plus height in 1/65536, rounded up, less one: 4:3
        // gives 262150 / 7 - 1 = 37449. The 64-bit operands keep the product from overflowing. If
        // either number is missing or 0, the shape stays 0.
        if (w && h) o.play_shape = int32_t((h + 65537 * w - 1) / (w + h) - 1);
        break;
      }
      case 5:
        // The mask keeps the low six bits of the number, so it cannot spill into other flags; vt=7
        // sets 0x700.
        o.flags |= (read_value(p) << 8) & DISPLAY_VT_MASK;
        o.flags &= ~DISPLAY_DITHER;
        break;
      // The name runs to the end of the line, so xdpy has to be the last keyword.
      case 6: second_display_open(p); return;
    }
  }
}

namespace {
// Each "device=PATH" adds a printer device for plain text; the first that opens is used.
void printer_device_add(const char*& p) {
  if (*p == '=') ++p;
  const size_t length = std::strcspn(p, " \t,\r\n:");
  char* list = g_display_options.printer_devices;
  const size_t used = std::strlen(list);
  // The 2 covers the ':' and the terminator. A path that does not fit is left out whole, never
  // cut, and the cursor still passes it.
  if (length > 0 && used + length + 2 <= DISPLAY_PRINTER_DEVICES_SIZE) {
    if (used) list[used] = ':';
    std::memcpy(list + used + (used ? 1 : 0), p, length);
    list[used + (used ? 1 : 0) + length] = 0;
  }
  p += length;
}
}  // namespace

void printer_options_parse(const char* line) {
  static const char* const kWords[] = {"distortion", "device"};
  const char* p = line ? line : "";
  for (;;) {
    p = skip_separators(p);
    if (!*p) return;
    const int k = match_keyword(p, kWords, 2);
    if (k < 0) return;
    p += std::strlen(kWords[k]);
    if (k == 0)
      g_display_options.printer_distortion = int32_t(read_value(p));
    else
      printer_device_add(p);
  }
}

void audio_options_parse(const char* line) {
  static const char* const kWords[] = {"off", "mono", "stereo", "hifi", "speed"};
  uint32_t& flags = g_display_options.audio_flags;
  const char* p = line ? line : "";
  for (;;) {
    p = skip_separators(p);
    if (!*p) return;
    int k = match_keyword(p, kWords, int(sizeof kWords / sizeof *kWords));
    if (k < 0) return;
    p += std::strlen(kWords[k]);
    switch (k) {
      // Replaces every audio flag, including a speed already stored, and ignores the rest of the
      // line.
      case 0: flags = AUDIO_OFF; return;
      case 1: flags |= AUDIO_MONO; break;
      case 2: flags &= ~AUDIO_MONO; break;
      case 3: flags |= AUDIO_HIFI; break;
      // The speed sits above the low byte, which keeps the mode flags: speed=80 stores 0x5000
      // there.
      case 4: flags = (flags & 0xFF) | (read_value(p) << 8); break;
    }
  }
}

void capture_options_parse(const char* line) {
  static const char* const kWords[] = {"qt_width", "qt_height", "nogphoto2", "gphoto2_reset",
                                       "gphoto2_nogui"};
  DisplayOptions& o = g_display_options;
  const char* p = line ? line : "";
  for (;;) {
    p = skip_separators(p);
    if (!*p) return;
    int k = match_keyword(p, kWords, int(sizeof kWords / sizeof *kWords));
    if (k < 0) return;
    p += std::strlen(kWords[k]);
    switch (k) {
      case 0: o.qt_width = int32_t(read_value(p)); break;
      case 1: o.qt_height = int32_t(read_value(p)); break;
      case 2: o.capture_flags |= CAPTURE_NOGPHOTO2; break;
      case 3: o.capture_flags |= CAPTURE_GPHOTO2_RESET; break;
      case 4: o.capture_flags |= CAPTURE_GPHOTO2_NOGUI; break;
    }
  }
}

// Accepts the line like the other parsers but reads nothing from it and changes no option.
void cammotor_options_parse(const char*) {}
