// The GUI configuration and theme files: line reader and theme fallback.
#include "files/gui_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display_options.h"
#include "display/theme_colours.h"
#include "display/theme_fonts.h"
#include "files/config_load.h"
#include "files/config_text.h"
#include "files/graphics_options.h"
#include "files/user_config.h"
#include "foundation/data_tree.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "gui/theme.h"
#include "image/preferred_devices.h"

namespace {

// One byte of set flags per theme code. property_apply skips a property whose bit is set, so the
// first line to set it wins, also across several reads, until theme_set_flags_clear.
uint8_t g_set[THEME_CODE_COUNT];

// Matches by prefix, so the text may run on after the word. The first entry that fits wins, so in
// a table a longer word must stand before a shorter one that begins it.
const ThemeWord* word_find(const char* text, const ThemeWord* table) {
  for (const ThemeWord* w = table; w->word; ++w)
    if (std::strncmp(text, w->word, std::strlen(w->word)) == 0) return w;
  return nullptr;
}

bool begins(const char* text, const char* word) {
  return std::strncmp(text, word, std::strlen(word)) == 0;
}

struct GuiReading {
  uint32_t mode;
  int reload;
  // Mutable because the line functions get the reading as const while theme_line counts here.
  mutable uint32_t syntax_errors;  // lines dropped so far
};

// A leading digit 1 to 4 picks the root: "3=/data" sets root 3 to "/data". Without a digit the
// value goes to root 1.
void moviepath_line(const char* value) {
  int root = 1;
  if (*value >= '1' && *value <= '4') root = *value++ - '0';
  if (*value == '=') ++value;
  extra_root_set(value, root);
}

// The default in bits 4-5 is written in every mode, the value in effect only with kGuiModePegbar.
// "top" turns 0 into 0x20 without that bit and into 0x22 with it; an unknown word counts as 0.
void pegbar_line(const GuiReading& r, const char* value) {
  uint8_t v = begins(value, "bottom") ? 1 : begins(value, "top") ? 2 : 0;
  GraphicsOptionBytes& g = graphics_options();
  g.pegbar = uint8_t((g.pegbar & ~0x30) | (v << 4));
  if (r.mode & kGuiModePegbar) g.pegbar = uint8_t((g.pegbar & ~3) | v);
}

// Same scheme with one bit each: "right_left" turns 0 into 2, or into 3 when the mode also allows
// the value in effect.
void xshorder_line(const GuiReading& r, const char* value) {
  uint8_t v = begins(value, "right_left") ? 1 : 0;
  GraphicsOptionBytes& g = graphics_options();
  g.xsheet_order = uint8_t((g.xsheet_order & ~2) | (v << 1));
  if (r.mode & kGuiModeXsheetOrder) g.xsheet_order = uint8_t((g.xsheet_order & ~1) | v);
}

void cache_line(const GuiReading& r, const char* value) {
  GraphicsOptionBytes& g = graphics_options();
  // Once either user mode bit is set, this line no longer turns kCacheOn on by itself; the value
  // still goes to cache_settings.
  if (!(g.cache_flags & (kCacheUserMode1 | kCacheUserMode2))) g.cache_flags |= kCacheOn;
  cache_settings(value, nullptr, 0, r.reload);
}

// Section lines; false when the line is not one.
bool section_line(const GuiReading& r, const char* line) {
  struct Section {
    const char* word;
    uint32_t mode;
    int kind;
  };
  static const Section kSections[] = {
      {"playscreen", kGuiModeDevices, 0}, {"printer", kGuiModeDevices, 1},
      {"audio", kGuiModeDevices, 2},      {"capture", kGuiModeDevices, 3},
      {"cammotor", kGuiModeDevices, 4},   {"language", kGuiModeLanguage, 5},
      {"workscreen", kGuiModeDevices, 6}, {"path", kGuiModeDevices, 7},
      {"grabber", kGuiModeDevices, 8},    {"cache", kGuiModeDevices, 9},
      {"moviepath", kGuiModeDevices, 10}, {"autosave", kGuiModeReminder, 11},
      {"reminder", kGuiModeReminder, 11}, {"pegbar", 0, 12},
      {"xshorder", 0, 13},
  };
  // The first section word that begins the line decides. A section with mode 0 is taken in every
  // mode, because its handler checks the mode bits itself.
  for (const Section& s : kSections) {
    if (!begins(line, s.word)) continue;
    const char* value = config_value_after(line + std::strlen(s.word));
    // A section line with no value, or one the mode does not allow, still counts as handled.
    // Answering false would pass it to theme_line, which could log it as a syntax error.
    if (!*value || (s.mode && !(r.mode & s.mode))) return true;
    switch (s.kind) {
      case 0: window_options_parse(value); break;
      case 1: printer_options_parse(value); break;
      case 2: audio_options_parse(value); break;
      case 3: capture_options_parse(value); break;
      case 4: break;
      case 5:
        if (Tag id = language_id_of(value)) language_add(id);
        break;
      case 6: display_options_parse(value); break;
      case 7: data_root_set(value, 0); break;
      case 8: preferred_capture_device(value, 0); break;
      case 9: cache_line(r, value); break;
      case 10: moviepath_line(value); break;
      case 11:
        if (*value >= '0' && *value <= '9') reminder_interval_set(int32_t(std::atoi(value)));
        break;
      case 12: pegbar_line(r, value); break;
      case 13: xshorder_line(r, value); break;
    }
    return true;
  }
  return false;
}

enum Property { COLOUR, FRAME, STYLE, FONT, COMPLEXITY };

void property_apply(const GuiReading& r, uint32_t code, Property property, const char* value) {
  uint8_t& set = g_set[code];
  switch (property) {
    case COLOUR:
      // The flag is set only when the colour is accepted, so a later line or the fallback can
      // still supply it after a bad value. Font and style work the same way.
      if (!(set & kThemeSetColour) && theme_colour_set(code, value, code) == STATUS_OK)
        set |= kThemeSetColour;
      break;
    case FRAME:
      if (set & kThemeSetFrame) break;
      set |= kThemeSetFrame;
      if (const ThemeWord* w = word_find(value, kThemeFrameWords)) {
        // A frame word is stored as its negated value and a number as written, which keeps the two
        // apart for positive numbers. Base 0 lets strtol take hexadecimal such as 0x10.
        theme_frame_set(code, -int32_t(w->value));
      } else {
        theme_frame_set(code, int32_t(std::strtol(value, nullptr, 0)));
      }
      break;
    case STYLE:
      if (set & kThemeSetStyle) break;
      if (const ThemeWord* w = word_find(value, kThemeStyleWords)) {
        set |= kThemeSetStyle;
        theme_style_set(code, w->value);
      }
      break;
    case FONT:
      if ((r.mode & kGuiModeFonts) && !(set & kThemeSetFont) &&
          theme_font_set(code, value) == STATUS_OK)
        set |= kThemeSetFont;
      break;
    case COMPLEXITY:
      if (set & kThemeSetComplexity) break;
      set |= kThemeSetComplexity;
      if (const ThemeWord* w = word_find(value, kThemeComplexityWords))
        theme_complexity_set(code, w->value);
      break;
  }
}

// The key is a row of words joined by dots, ending at the first blank, colon or equals sign. Role,
// plane, look and element words are combined into one theme code; a property word picks what the
// value sets, and without one it is the colour.
void theme_line(const GuiReading& r, const char* line) {
  size_t key_end = std::strcspn(line, " \t:=");
  const char* value = line + key_end;
  while (*value == ' ' || *value == '\t' || *value == ':' || *value == '=') ++value;
  if (!*value) return;
  static const ThemeWord kProperties[] = {
      {"frame", FRAME}, {"style", STYLE}, {"font", FONT}, {"complexity", COMPLEXITY},
      {nullptr, 0}};
  const ThemeWord* tables[5] = {kThemeRoleWords, kThemePlaneWords, kThemeLookWords,
                                kThemeElementWords, kProperties};
  bool given[5] = {};
  uint32_t code = 0;
  Property property = COLOUR;
  const char* word = line;
  while (word < line + key_end) {
    size_t length = std::strcspn(word, ". \t:=");
    int kind = -1;
    const ThemeWord* found = nullptr;
    // The kind is kept even when a repeated word is dropped, so a repeat is passed over and not
    // taken for a syntax error.
    for (int k = 0; k < 5 && kind < 0; ++k) {
      found = word_find(word, tables[k]);
      if (found) kind = k;
      if (found && given[k]) found = nullptr;  // a second word of a kind is skipped
    }
    // Nothing has been applied yet at this point, so one unknown word drops the whole line.
    if (kind < 0) {
      // A damaged file shows in the log at the default level by its first bad line; the rest
      // are remarks.
      if (r.syntax_errors++ == 0) {
        char text[kConfigLineMax + 32];
        std::snprintf(text, sizeof text, "gcnf: syntax error : %s", word);
        log_error(text);
      } else {
        log_remark("gcnf: syntax error :");
        log_remark(word);
      }
      return;
    }
    if (found) {
      given[kind] = true;
      if (kind == 4) {
        property = Property(found->value);
      } else {
        code |= found->value;
      }
    }
    word += length;
    if (*word == '.') ++word;
  }
  if (code < THEME_CODE_COUNT) property_apply(r, code, property, value);
}

void gui_line(void* context, const char* line) {
  const GuiReading& r = *static_cast<GuiReading*>(context);
  if (line[0] == '!' || line[0] == '#' || line[0] == ';') return;
  // Sections are tried before theme keys, so a theme key that starts with a section word never
  // reaches theme_line.
  if (section_line(r, line)) return;
  if (r.mode & kGuiModeTheme) theme_line(r, line);
}

// Elements 2 to 45 and the element each takes missing properties from.
constexpr uint8_t kParent[46] = {
    0,  0,  0,  1,  0,  4,  4,  6,  0,  8,  8,  10, 0,  12, 12, 14, 12, 13, 14, 15, 0,  20, 20,
    22, 20, 21, 22, 23, 20, 0,  29, 29, 29, 0,  0,  34, 1,  0,  0,  38, 0,  0,  41, 41, 42, 4};

// From element 55 on, each family takes four elements in the order of the enum, so reordering it
// changes the codes. TOGGLE is 6, so its variant 2 is element 55 + 24 + 2 = 81.
constexpr uint32_t kFamilyBase = 55;
enum Family { EXIT, HELP, FILE_, EDIT, CANCEL, DANGER, TOGGLE, OPTGL, CONNECT, CONNTGL, MENU,
              MENULIST, INACTIVE_MENULIST };

uint32_t family_element(uint32_t family, uint32_t variant) {
  return kFamilyBase + family * 4 + variant;
}

// One step of the fallback walk from c (the walk started at c0); false when it cannot go on.
// Beside it the code to try first (none: ~0u).
bool fallback_step(uint32_t c, uint32_t c0, uint8_t p, uint32_t& next) {
  // A code is the element above five low bits: 0x5C3 is element 46 with low bits 3. Most steps
  // change the element and put back the low bits of the starting code.
  uint32_t element = c >> 5;
  uint32_t variant0 = c0 & 0x1F;
  if (c & 0x10) {
    next = (element << 5) | (c0 & 0xF);
    return true;
  }
  if (element == 0) {
    if (c & 8) {
      next = c & ~8u;
      return true;
    }
    // Within element 0 the role falls until -1 ends the walk: from code 7 it goes to 6, 2 and 1.
    // The new role is joined to the upper bits of the starting code, so a walk begun in another
    // element returns there.
    static const int kRole[8] = {-1, -1, 1, 1, 2, 4, 2, 6};
    int role = kRole[c & 7];
    if (role < 0) return false;
    next = (c0 & ~7u) | uint32_t(role);
    return next < c0;
  }
  if (element == 1) {  // label: the canvas
    next = variant0;
    return true;
  }
  if (element <= 45) {
    // Code 0xE3 (element 7) goes to 0xC3, 0x83 and 0x03, through elements 6, 4 and 0.
    next = (uint32_t(kParent[element]) << 5) | variant0;
    return true;
  }
  if (element == 46) {
    next = variant0;
    return true;
  }
  if (element == 47) {
    uint32_t v = c & 0x1F;
    // 0x180 is element 12 with low bits 0; 0x5C3 is element 46 with low bits 3.
    next = v == 0 ? 0x180 : v == 2 ? 0x5C3 : variant0;
    return true;
  }
  if (element <= 54) {
    static const uint8_t kSheet[7] = {37, 37, 37, 37, 51, 48, 50};
    next = (uint32_t(kSheet[element - 48]) << 5) | variant0;
    return true;
  }
  if (element >= kFamilyBase + 13 * 4) return false;
  uint32_t family = (element - kFamilyBase) / 4;
  uint32_t k = (element - kFamilyBase) % 4;
  uint32_t k0 = (c0 >> 5) >= kFamilyBase ? ((c0 >> 5) - kFamilyBase) % 4 : k;
  uint32_t first = ~0u;
  switch (family) {
    case EXIT: case HELP: case FILE_: case EDIT: case DANGER:
      if (k >= 2) first = (k == 2 ? 6u : 7u) << 5 | variant0;
      break;
    case OPTGL: first = family_element(TOGGLE, k) << 5 | variant0; break;
    case CONNTGL: first = family_element(CONNECT, k) << 5 | variant0; break;
    case MENULIST: first = family_element(MENU, k) << 5 | variant0; break;
    case INACTIVE_MENULIST:
      first = family_element(MENULIST, (k == 0 || k == 2) ? 2 : 3) << 5 | variant0;
      break;
    default: break;
  }
  // The related element is used only if it has the property set; otherwise the walk goes on inside
  // its own family.
  if (first != ~0u && (g_set[first] & p)) {
    next = first;
    return true;
  }
  // Inside a family variant 3 goes to 2, 2 to 0 and 1 to 0. Variant 0 then leaves the family with
  // the starting variant k0: element 58 goes to 57, 55 and then 4 + 3 = 7, if no related element
  // answers first.
  if (k == 1 || k == 3) {
    next = family_element(family, k - 1) << 5 | variant0;
    return true;
  }
  if (k == 2) {
    next = family_element(family, 0) << 5 | variant0;
    return true;
  }
  uint32_t target;
  switch (family) {
    case OPTGL: target = family_element(TOGGLE, k0); break;
    case CONNTGL: target = family_element(CONNECT, k0); break;
    case CONNECT: target = family_element(EDIT, k0); break;
    case MENULIST: target = family_element(MENU, k0); break;
    case INACTIVE_MENULIST:
      // The variants cross over here: a start at element 105 (variant 2) ends up at MENULIST
      // variant 0, one at 103 (variant 0) at MENULIST variant 2.
      target = (c0 >> 5) >= family_element(INACTIVE_MENULIST, 0) && (k0 == 2 || k0 == 3)
                   ? family_element(MENULIST, 0)
                   : family_element(MENULIST, 2);
      break;
    default: target = 4 + k0; break;
  }
  next = target << 5 | variant0;
  return true;
}

}  // namespace

Status read_gui_config(int file, uint32_t mode, char* work, int reload) {
  // The error count starts at 0 for each call, so every file read gets its own first bad line
  // logged as an error.
  GuiReading r{mode, reload, 0};
  return config_text_read(file, work, gui_line, &r, "gcnf: file error");
}

// Walks with fallback_step until a code has the property or no step is left, so the code returned
// may itself lack it. Ascending order lets a walk stop at lower codes already marked.
uint32_t theme_fallback(uint32_t code, uint8_t property) {
  if (code >= THEME_CODE_COUNT || (g_set[code] & property)) return code;
  uint32_t c = code;
  // Every step goes below the starting code; the bound only guards a walk through codes that
  // stayed unresolved.
  for (int steps = 0; steps < 64; ++steps) {
    uint32_t next;
    if (!fallback_step(c, code, property, next) || next >= THEME_CODE_COUNT || next == c) break;
    c = next;
    if (g_set[c] & property) break;
  }
  // Colour and font are not marked here, so they are walked again until a line or
  // theme_set_flags_or sets their bit.
  if (property & (kThemeSetFrame | kThemeSetStyle | kThemeSetComplexity)) g_set[code] |= property;
  return c;
}

uint8_t theme_set_flags(uint32_t code) { return code < THEME_CODE_COUNT ? g_set[code] : 0; }
void theme_set_flags_or(uint32_t code, uint8_t flags) {
  if (code < THEME_CODE_COUNT) g_set[code] |= flags;
}
// Also drops the marks left by theme_fallback, which would otherwise make property_apply ignore
// lines of a theme read afterwards.
void theme_set_flags_clear() { std::memset(g_set, 0, sizeof g_set); }
