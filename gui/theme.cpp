// Theme tables, their accessors, the inactive and on mappings and the configuration words.
#include "gui/theme.h"

namespace {

// Indexed by the whole code, element and variant together, so each variant of an element has its
// own entry. Style values reach 0x19F, which is why 8 bits are not enough here.
uint16_t g_style[THEME_CODE_COUNT];
uint8_t g_complexity[THEME_CODE_COUNT];
int32_t g_frame[THEME_CODE_COUNT];
// The scale is a fraction so that it stays in integers. The denominator is always positive:
// theme_scale_set turns away other values and theme_reset writes 1, so theme_frame_scaled can
// divide without a check.
int32_t g_scale_numerator = 1, g_scale_denominator = 1;

}  // namespace

// A code beyond the table reads as 0, the same value an entry has before it is set or after
// theme_reset.
uint32_t theme_style(uint32_t code) { return code < THEME_CODE_COUNT ? g_style[code] : 0; }
uint32_t theme_complexity(uint32_t code) {
  return code < THEME_CODE_COUNT ? g_complexity[code] : 0;
}
int32_t theme_frame(uint32_t code) { return code < THEME_CODE_COUNT ? g_frame[code] : 0; }

// Scales with rounding to the nearest integer by adding half the denominator before the division:
// a frame of 3 at 3/2 gives (9 + 1) / 2 = 5.
int32_t theme_frame_scaled(uint32_t code) {
  int32_t frame = theme_frame(code);
  // Zero has to leave early, or the minimum of 1 below would give a frame to a code that has none.
  if (frame == 0) return 0;
  // The product is formed in 64 bits because frame times numerator can exceed 32 bits.
  int64_t scaled = (int64_t(frame) * g_scale_numerator + g_scale_denominator / 2) /
                   g_scale_denominator;
  // A frame that is set must not vanish at a small scale: 1 at 1/3 gives (1 + 1) / 3 = 0 and is
  // raised to 1.
  return scaled == 0 ? 1 : int32_t(scaled);
}

// Maps a code to its inactive counterpart and keeps the variant. Elements without a rule come back
// unchanged, and so do inactive ones, so applying it twice does no harm.
uint32_t theme_code_inactive(uint32_t code) {
  uint32_t e = theme_element(code), variant = code & 31;
  // In the groups of four, bit 0 of the offset means on and bit 1 inactive. Elements 4 to 27 start
  // at a multiple of four, so the bit can be set directly; from 55 on the offset must be taken
  // first: 56 has offset 1, 1 | 2 = 3, giving 58. Elements 28 to 32 share the one inactive element
  // 32.
  if (e <= 1) e += 2;
  else if (e >= 4 && e <= 27) e |= 2;
  else if (e >= 28 && e <= 32) e = 32;
  else if (e >= 55 && e <= 106) e = 55 + ((e - 55) | 2);
  return (e << 5) | variant;
}

// Maps a code to its on counterpart, keeping the variant and an inactive state: button_inactive 6
// becomes 7. Elements without an on form are returned unchanged.
uint32_t theme_code_on(uint32_t code) {
  uint32_t e = theme_element(code), variant = code & 31;
  // The pairs from 41 start at an odd number, so the bit is set in the offset: 41 becomes 42,
  // while 41 | 1 would stay 41. Elements 34 and 38 are even and step by one; 35 and 39 match no
  // rule and stay.
  if (e >= 4 && e <= 27) e |= 1;
  else if (e >= 41 && e <= 44) e = 41 + ((e - 41) | 1);
  else if (e >= 55 && e <= 106) e = 55 + ((e - 55) | 1);
  else if (e == 34 || e == 38) e += 1;
  return (e << 5) | variant;
}

// A code beyond the table is ignored, and the style is cut to its low 16 bits.
void theme_style_set(uint32_t code, uint32_t style) {
  if (code < THEME_CODE_COUNT) g_style[code] = uint16_t(style);
}
void theme_complexity_set(uint32_t code, uint32_t level) {
  if (code < THEME_CODE_COUNT) g_complexity[code] = uint8_t(level);
}
void theme_frame_set(uint32_t code, int32_t frame) {
  if (code < THEME_CODE_COUNT) g_frame[code] = frame;
}
void theme_scale_set(int32_t numerator, int32_t denominator) {
  // A zero or negative denominator leaves the previous scale whole, numerator included.
  if (denominator <= 0) return;
  g_scale_numerator = numerator;
  g_scale_denominator = denominator;
}

// Restores the state at program start: every entry 0 and a scale of 1/1.
void theme_reset() {
  for (uint32_t c = 0; c < THEME_CODE_COUNT; ++c) {
    g_style[c] = 0;
    g_complexity[c] = 0;
    g_frame[c] = 0;
  }
  g_scale_numerator = g_scale_denominator = 1;
}

// Words in reverse byte order: a word stands before every word it begins with.
const ThemeWord kThemeElementWords[] = {
    {"tab", 45 << 5},
    {"slider_on_inactive", 27 << 5},
    {"slider_on", 25 << 5},
    {"slider_inactive", 26 << 5},
    {"slider", 24 << 5},
    {"sizer", 41 << 5},
    {"sheet_sound", 49 << 5},
    {"sheet_pic", 48 << 5},
    {"sheet_morph", 52 << 5},
    {"sheet_mask", 53 << 5},
    {"sheet_effect", 51 << 5},
    {"sheet_deformation", 54 << 5},
    {"sheet_camera", 50 << 5},
    {"sheet", 37 << 5},
    {"scrollbar_on_inactive", 23 << 5},
    {"scrollbar_on", 21 << 5},
    {"scrollbar_inactive", 22 << 5},
    {"scrollbar", 20 << 5},
    {"list_objects", 31 << 5},
    {"list_inactive", 32 << 5},
    {"list_files", 30 << 5},
    {"list", 29 << 5},
    {"label_inactive", 3 << 5},
    {"label", 1 << 5},
    {"input_overlay_on_inactive", 19 << 5},
    {"input_overlay_on", 17 << 5},
    {"input_overlay_inactive", 18 << 5},
    {"input_overlay", 16 << 5},
    {"input_on_inactive", 15 << 5},
    {"input_on", 13 << 5},
    {"input_inactive", 14 << 5},
    {"input", 12 << 5},
    {"inactive_button_menulist_on_inactive", 106 << 5},
    {"inactive_button_menulist_on", 104 << 5},
    {"inactive_button_menulist_inactive", 105 << 5},
    {"inactive_button_menulist", 103 << 5},
    {"inactive", 2 << 5},
    {"help", 46 << 5},
    {"header_tag", 36 << 5},
    {"header_sizer_on", 44 << 5},
    {"header_sizer", 43 << 5},
    {"header_on", 35 << 5},
    {"header", 34 << 5},
    {"gauge", 28 << 5},
    {"error", 47 << 5},
    {"drafter", 40 << 5},
    {"display", 33 << 5},
    {"cursor_on", 39 << 5},
    {"cursor", 38 << 5},
    {"control_on_inactive", 11 << 5},
    {"control_on", 9 << 5},
    {"control_inactive", 10 << 5},
    {"control", 8 << 5},
    {"canvas_inactive", 2 << 5},
    {"canvas", 0 << 5},
    {"button_toggle_on_inactive", 82 << 5},
    {"button_toggle_on", 80 << 5},
    {"button_toggle_inactive", 81 << 5},
    {"button_toggle", 79 << 5},
    {"button_optgl_on_inactive", 86 << 5},
    {"button_optgl_on", 84 << 5},
    {"button_optgl_inactive", 85 << 5},
    {"button_optgl", 83 << 5},
    {"button_on_inactive", 7 << 5},
    {"button_on", 5 << 5},
    {"button_menulist_on_inactive", 102 << 5},
    {"button_menulist_on", 100 << 5},
    {"button_menulist_inactive", 101 << 5},
    {"button_menulist", 99 << 5},
    {"button_menu_on_inactive", 98 << 5},
    {"button_menu_on", 96 << 5},
    {"button_menu_inactive", 97 << 5},
    {"button_menu", 95 << 5},
    {"button_inactive", 6 << 5},
    {"button_help_on_inactive", 62 << 5},
    {"button_help_on", 60 << 5},
    {"button_help_inactive", 61 << 5},
    {"button_help", 59 << 5},
    {"button_file_on_inactive", 66 << 5},
    {"button_file_on", 64 << 5},
    {"button_file_inactive", 65 << 5},
    {"button_file", 63 << 5},
    {"button_exit_on_inactive", 58 << 5},
    {"button_exit_on", 56 << 5},
    {"button_exit_inactive", 57 << 5},
    {"button_exit", 55 << 5},
    {"button_edit_on_inactive", 70 << 5},
    {"button_edit_on", 68 << 5},
    {"button_edit_inactive", 69 << 5},
    {"button_edit", 67 << 5},
    {"button_danger_on_inactive", 78 << 5},
    {"button_danger_on", 76 << 5},
    {"button_danger_inactive", 77 << 5},
    {"button_danger", 75 << 5},
    {"button_conntgl_on_inactive", 94 << 5},
    {"button_conntgl_on", 92 << 5},
    {"button_conntgl_inactive", 93 << 5},
    {"button_conntgl", 91 << 5},
    {"button_connect_on_inactive", 90 << 5},
    {"button_connect_on", 88 << 5},
    {"button_connect_inactive", 89 << 5},
    {"button_connect", 87 << 5},
    {"button_cancel_on_inactive", 74 << 5},
    {"button_cancel_on", 72 << 5},
    {"button_cancel_inactive", 73 << 5},
    {"button_cancel", 71 << 5},
    {"button", 4 << 5},
    {nullptr, 0},
};

// Role values fill bits 0 to 2. Several words may share a value, as both spellings of highlight
// do. The null word marks the end, not the 0 beside it, since background is 0 too.
const ThemeWord kThemeRoleWords[] = {
    {"topedge", 5},    {"text", 2},       {"rightedge", 6}, {"leftedge", 4},
    {"hilight", 3},    {"highlight", 3},  {"foreground", 1}, {"bottomedge", 7},
    {"blocktext", 1},  {"block", 3},      {"background", 0}, {nullptr, 0},
};

// The plane is bit 3, clear of the roles.
const ThemeWord kThemePlaneWords[] = {{"select", 8}, {"plane", 0}, {nullptr, 0}};

// The look is bit 4. Role, plane and look together reach at most 7 + 8 + 16 = 31, exactly the five
// bits the mappings keep as the variant.
const ThemeWord kThemeLookWords[] = {
    {"window", 0}, {"first", 16}, {"dialog", 16}, {nullptr, 0}};

// Values combine bits: raised-outline-shadow is 2 + 8 + 0x10 = 0x1A. Bits 0x80 and 0x100 tell
// apart styles with the same low bits, such as roundcap 7 and roundbutton 0x87. A bare outline or
// shadow equals its solid form.
const ThemeWord kThemeStyleWords[] = {
    {"thindouble-shadow", 0x96},
    {"thindouble-outline-shadow", 0x9E},
    {"thindouble-outline", 0x8E},
    {"thindouble", 0x86},
    {"sunkenraised", 5},
    {"sunken-shadow", 0x13},
    {"sunken-outline-shadow", 0x1B},
    {"sunken-outline", 0xB},
    {"sunken", 3},
    {"solid-top", 0x81},
    {"solid-shadow", 0x11},
    {"solid-right", 0x101},
    {"solid-outline", 9},
    {"solid-bg", 0x181},
    {"solid-background", 0x181},
    {"solid", 1},
    {"shadow", 0x11},
    {"roundcap-shadow", 0x17},
    {"roundcap-outline-shadow", 0x1F},
    {"roundcap-outline", 0xF},
    {"roundcap", 7},
    {"roundbutton-shadow", 0x87},
    {"roundbutton-raised-shadow", 0x187},
    {"roundbutton-raised-outline-shadow", 0x19F},
    {"roundbutton-raised-outline", 0x18F},
    {"roundbutton-raised", 0x187},
    {"roundbutton-outline-shadow", 0x9F},
    {"roundbutton-outline", 0x8F},
    {"roundbutton", 0x87},
    {"raisedsunken", 4},
    {"raised-shadow", 0x12},
    {"raised-outline-shadow", 0x1A},
    {"raised-outline", 0xA},
    {"raised", 2},
    {"outline", 9},
    {"none", 0},
    {"doublethin-shadow", 0x16},
    {"doublethin-outline-shadow", 0x1E},
    {"doublethin-outline", 0xE},
    {"doublethin", 6},
    {nullptr, 0},
};

// Levels rise from poor 0 to ultra 4, so a table cleared by theme_reset reads as poor.
const ThemeWord kThemeComplexityWords[] = {
    {"ultra", 4}, {"poor", 0}, {"normal", 1}, {"fancy", 2}, {"extra", 3}, {nullptr, 0}};

// Widths before scaling: at 3/2 thin becomes 2 and fat 3, while none stays 0 at any scale.
const ThemeWord kThemeFrameWords[] = {{"thin", 1}, {"none", 0}, {"fat", 2}, {nullptr, 0}};

// The values are nonzero multiples of 16, leaving the low four bits clear.
const ThemeWord kThemePropertyWords[] = {
    {"style", 32}, {"frame", 16}, {"font", 48}, {"complexity", 64}, {nullptr, 0}};
