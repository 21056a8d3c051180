// Fonts by theme code, in one of three technologies chosen once at start: Xft with fontconfig
// (anti-aliased UTF-8 with per-character fallback fonts), X font sets (UTF-8 through the
// locale), or core X fonts. Also measuring and drawing texts, and releasing colours and fonts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/x11_types.h"
#include "foundation/rect.h"

constexpr int XFT_CHAIN_FONTS = 16;
constexpr int XFT_CHAINS = 16;  // chains of font descriptions, besides the default chain

struct XftFontChain {
  uint32_t flag;                     // 1 when the second font was made
  char* name;                        // the font description (the default chain: the utf8 text)
  XftFont* fonts[XFT_CHAIN_FONTS];   // primary, second, fallbacks; ended by the first none
};

// 0, or 1004 when a core font cannot be loaded.
Status theme_font_set(uint32_t code, const char* description);
XftFont* font_pattern(const char* description, int family_mode, int32_t pixel_size,
                      uint32_t character);

void draw_text(const char* text, uint32_t length, int32_t x, int32_t y);
Status text_extent(const char* text, uint32_t length, Rect* out);

void display_resources_free(int reload);
// display_charset_check: the interface cannot show the language's charset.
constexpr Status STATUS_CHARSET_UNAVAILABLE = 1006;
Status display_charset_check(int charset_part);

// The font-set name of a description: an XLFD name as given, or one built from a family, a
// pixel size and weight and slant letters (Helvetica 14b), with its charset fields opened.
void font_set_name_build(const char* description, char* out, size_t capacity);

// The font of a code in each technology (none when it has none).
Font theme_font_core(uint32_t code);
XFontSet theme_font_set_of(uint32_t code);
XftFontChain* theme_font_chain(uint32_t code);
XftFontChain* xft_default_chain();
XFontSet default_font_set();

// Closes an Xft font that font_pattern opened.
void xft_font_release(XftFont* font);
// Count of loaded fonts 0, the default core font the default font (display_open).
void fonts_reset();
// Chooses the default Xft font from the utf8 option text; false when no font opens.
bool xft_default_font_choose();
