// The theme: for every theme code ((element << 5) | variant, 107 elements, 32 variants) a style,
// a complexity and a frame size, the mapping of a code to its inactive and on forms, and the
// word tables the GUI configuration names them by. The configuration loader fills the tables
// (resolving unset values by inheritance); colours and fonts per code live in the display.
#pragma once
#include <cstdint>

constexpr uint32_t THEME_ELEMENTS = 107;
constexpr uint32_t THEME_CODE_COUNT = THEME_ELEMENTS << 5;

// Variant parts.
constexpr uint32_t THEME_ROLE_BACKGROUND = 0, THEME_ROLE_FOREGROUND = 1, THEME_ROLE_TEXT = 2,
                   THEME_ROLE_HILIGHT = 3, THEME_ROLE_LEFTEDGE = 4, THEME_ROLE_TOPEDGE = 5,
                   THEME_ROLE_RIGHTEDGE = 6, THEME_ROLE_BOTTOMEDGE = 7;
constexpr uint32_t THEME_PLANE_SELECT = 8;
constexpr uint32_t THEME_LOOK_DIALOG = 16;

// Element codes (variant 0) the engine draws with.
constexpr uint32_t THEME_CANVAS = 0, THEME_LABEL = 0x20, THEME_CANVAS_INACTIVE = 0x40,
                   THEME_SIZER = 0x520, THEME_HELP = 0x5C0, THEME_ERROR = 0x5E0;

// Style bits.
constexpr uint32_t STYLE_BASE_MASK = 7;
constexpr uint32_t STYLE_OUTLINE = 8, STYLE_SHADOW = 0x10;
constexpr uint32_t STYLE_ROUNDCAP = 7;

constexpr uint32_t theme_element(uint32_t code) { return (code >> 5) & 0x7F; }
constexpr uint32_t theme_role(uint32_t code, uint32_t role) { return (code & ~7u) | role; }

uint32_t theme_style(uint32_t code);
uint32_t theme_complexity(uint32_t code);
int32_t theme_frame(uint32_t code);
int32_t theme_frame_scaled(uint32_t code);
uint32_t theme_code_inactive(uint32_t code);
uint32_t theme_code_on(uint32_t code);

// Filled by the configuration loader. Codes outside the table are ignored.
void theme_style_set(uint32_t code, uint32_t style);
void theme_complexity_set(uint32_t code, uint32_t level);
void theme_frame_set(uint32_t code, int32_t frame);
// The GUI scale ratio that converts frame sizes to vertical pixels.
void theme_scale_set(int32_t numerator, int32_t denominator);
// Every code back to style 0, complexity 0, frame 0, ratio 1:1.
void theme_reset();

// A word of the configuration and its value. Each table lists no word before a longer word that
// begins with it, so a prefix search finds the longest word a text begins with; the tables end
// with a null word.
struct ThemeWord {
  const char* word;
  uint32_t value;
};
extern const ThemeWord kThemeElementWords[];
extern const ThemeWord kThemeRoleWords[];
extern const ThemeWord kThemePlaneWords[];
extern const ThemeWord kThemeLookWords[];
extern const ThemeWord kThemeStyleWords[];
extern const ThemeWord kThemeComplexityWords[];
extern const ThemeWord kThemeFrameWords[];
extern const ThemeWord kThemePropertyWords[];
