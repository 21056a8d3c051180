// Fonts by theme code (see theme_fonts.h).
#include "display/theme_fonts.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/theme_colours.h"
#include "display/x11_entries.h"
#include "foundation/language_list.h"
#include "foundation/log.h"

namespace {

// Loaded core fonts or font sets, the first being the default; one per theme code at most.
struct LoadedFont {
  // An owned copy, freed in display_resources_free. Each record holds either a core font or a font
  // set, and the other field is empty.
  char* name;
  Font font;
  XFontSet set;
};
LoadedFont g_loaded[THEME_CODES];
int32_t g_loaded_count;

// Three parallel tables, one for each technology; setting a description fills only the one in use.
Font g_code_core[THEME_CODES];
XFontSet g_code_set[THEME_CODES];
XftFontChain* g_code_chain[THEME_CODES];

// Slot 0 is the default chain; the chains of font descriptions follow it.
XftFontChain g_chains[XFT_CHAINS + 1];
int32_t g_chain_count;  // chains in use, the default chain included
XftFont* g_default_xft;

// Every successful Xft font open, closed once each when the fonts are released.
constexpr int kOpenedMax = (XFT_CHAINS + 1) * XFT_CHAIN_FONTS + 8;
// The same pointer may stand here more than once, because Xft can answer a repeated open with the
// same font and wants one close for each open.
XftFont* g_opened[kOpenedMax];
int32_t g_opened_count;

enum Technology { CORE, FONT_SETS, XFT };

// Decides how descriptions are turned into fonts. Without an input method the locale is set up
// here; if that fails or still yields none, core fonts are used. Otherwise the Xft flag chooses
// between Xft and font sets.
Technology technology() {
  if (!g_display.input_method && locale_setup(0) != STATUS_OK) return CORE;
  if (!g_display.input_method) return CORE;
  return (g_display_options.flags & DISPLAY_XFT) ? XFT : FONT_SETS;
}

// The caller owns the copy and frees it with std::free; it is null when memory runs out.
char* copy_text(const char* text) {
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

int32_t loaded_find(const char* name) {
  // Records whose name couldn't be copied are skipped, so they are never shared.
  for (int32_t i = 0; i < g_loaded_count; ++i)
    if (g_loaded[i].name && !std::strcmp(g_loaded[i].name, name)) return i;
  return -1;
}

void loaded_add(const char* name, Font font, XFontSet set) {
  if (g_loaded_count >= int32_t(THEME_CODES)) return;
  g_loaded[g_loaded_count++] = LoadedFont{copy_text(name), font, set};
  // The first record is the default that code 0 inherits, hence the flag is set only here.
  if (g_loaded_count == 1) g_display_options.flags |= DISPLAY_FONT_CHOSEN;
}

// Loads a core font under the setup error handler; none when the server refuses it.
Font core_font_load(const char* name) {
  Display* display = g_display.main.display;
  // XLoadFont answers an id at once and a refusal comes later as an error event. The note is
  // therefore cleared first, the handler set, and XSync waits for the server before the note is
  // read.
  g_xerror_setup_noted = 0;
  x11_call(XSetErrorHandler)(xerror_note_setup);
  Font font = x11_call(XLoadFont)(display, name);
  x11_call(XSync)(display, False);
  x11_call(XSetErrorHandler)(nullptr);
  return g_xerror_setup_noted ? None : font;
}

// Loads the name, then keeps one font for each name: the list of loaded fonts is searched by the
// name that the server accepted.
Status core_font_set(uint32_t code, const char* description) {
  char name[256];
  std::snprintf(name, sizeof name, "%s", description);
  Font font = None;
  size_t n = std::strlen(name);
  if (n > 15 && n < sizeof name && std::strcmp(name + n - 9, "iso8859-*") == 0) {
    // The star at the end becomes the language's charset digit: with part 2, iso8859-* is tried as
    // iso8859-2.
    name[n - 1] = char('0' + language_charset_part());
    font = core_font_load(name);
  }
  if (!font) {
    // The first attempt changed the buffer, so the description is copied again; the star then lets
    // the server choose the charset.
    std::snprintf(name, sizeof name, "%s", description);
    font = core_font_load(name);
  }
  if (!font) return STATUS_DAMAGED;
  int32_t found = loaded_find(name);
  if (found >= 0) {
    // The name was loaded before under another id. The new id is given up and the old one shared,
    // so each listed font is unloaded once.
    x11_call(XUnloadFont)(g_display.main.display, font);
    font = g_loaded[found].font;
  } else {
    loaded_add(name, font, nullptr);
  }
  g_code_core[code] = font;
  return STATUS_OK;
}

// Builds an XLFD name for font sets from a plain description such as Helvetica 14b.
void xlfd_from_description(const char* description, char* out, size_t capacity) {
  const char* p = description;
  char family[100];
  size_t n = 0;
  // Quotes allow blanks and commas in a family name. At most 96 characters are kept and the rest
  // is skipped, so that the size and style are still found.
  if (*p == '"') {
    ++p;
    while (*p && *p != '"' && n < 96) family[n++] = *p++;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t' && *p != ',' && n < 96) family[n++] = *p++;
    while (*p && *p != ' ' && *p != '\t' && *p != ',') ++p;
  }
  family[n] = 0;
  int size = 0;
  bool sized = false;
  const char* weight = "*";
  int weight_rank = 0;
  char slant = '*';
  int slant_rank = 0;
  for (; *p; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9') {
      // All digits behind the family join into one number, even with letters between them; the cap
      // keeps it from overflowing.
      size = size * 10 + (c - '0');
      if (size > 100000) size = 100000;
      sized = true;
      continue;
    }
    static const struct { char letter; const char* word; int rank; } kWeights[] = {
        {'x', "extrablack", 4}, {'k', "black", 3}, {'b', "bold", 2}, {'m', "medium", 1}};
    // The heaviest letter wins whatever the order, so both bk and kb give black.
    for (const auto& w : kWeights)
      if (c == w.letter && w.rank > weight_rank) {
        weight = w.word;
        weight_rank = w.rank;
      }
    static const struct { char letter; int rank; } kSlants[] = {{'r', 3}, {'i', 2}, {'o', 1}};
    // Here r outranks i, and i outranks o.
    for (const auto& s : kSlants)
      if (c == s.letter && s.rank > slant_rank) {
        slant = c;
        slant_rank = s.rank;
      }
  }
  // Helvetica 14b becomes -*-Helvetica-bold-*-*-*-14-*-*-*-*-*-iso8859-* in three steps. A long
  // family ends the name early, and without a number the size and the fields behind it are left
  // off.
  int length = std::snprintf(out, capacity, "-*-%s", family);
  if (length > 80) return;
  length += std::snprintf(out + length, capacity - size_t(length), "-%s-%c-*-*-", weight, slant);
  if (sized && length <= 66)
    std::snprintf(out + length, capacity - size_t(length), "%d-*-*-*-*-*-iso8859-*", size);
}

// Opens the registry and encoding fields so that the set may use every charset of the locale.
void xlfd_open_charset(char* name) {
  size_t n = std::strlen(name);
  if (n <= 15) return;
  char* last = std::strrchr(name, '-');
  if (!last || last == name) return;
  *last = 0;
  // The last dash is cut for a moment so that the search finds the one before the registry;
  // iso8859-* at the end then becomes *-*.
  char* before = std::strrchr(name, '-');
  *last = '-';
  if (!before) return;
  std::strcpy(before, "-*-*");
}

}  // namespace

void font_set_name_build(const char* description, char* out, size_t capacity) {
  // A leading dash marks a full XLFD name, which is copied as it is; the charset fields are opened
  // in both cases.
  if (description[0] == '-')
    std::snprintf(out, capacity, "%s", description);
  else
    xlfd_from_description(description, out, capacity);
  xlfd_open_charset(out);
}

namespace {

// A name that was loaded before shares its set without asking the server. If no set can be made,
// the code holds null and the answer is still STATUS_OK.
Status font_set_set(uint32_t code, const char* description) {
  char name[300];
  font_set_name_build(description, name, sizeof name);
  int32_t found = loaded_find(name);
  if (found >= 0) {
    g_code_set[code] = g_loaded[found].set;
    return STATUS_OK;
  }
  char** missing = nullptr;
  int missing_count = 0;
  char* default_string = nullptr;
  XFontSet set = x11_call(XCreateFontSet)(g_display.main.display, name, &missing, &missing_count,
                                          &default_string);
  // The list of missing charsets belongs to the caller and must be freed; the default string
  // belongs to the set and must not be.
  if (missing) x11_call(XFreeStringList)(missing);
  g_code_set[code] = set;
  if (set) loaded_add(name, None, set);
  return STATUS_OK;
}

void opened_note(XftFont* font) {
  if (font && g_opened_count < kOpenedMax) g_opened[g_opened_count++] = font;
}

}  // namespace

void xft_font_release(XftFont* font) {
  // Removes one record for the one close below. Without this, display_resources_free would close
  // the font again.
  for (int32_t i = g_opened_count - 1; i >= 0; --i) {
    if (g_opened[i] == font) {
      // The last record fills the gap, as the order of the list doesn't matter.
      g_opened[i] = g_opened[--g_opened_count];
      break;
    }
  }
  xft_call(XftFontClose)(g_display.main.display, font);
}

namespace {

// Gives a code the chain of its description. A full table or a font that can't be opened leads to
// the default chain, so the code still has one.
Status xft_font_set(uint32_t code, const char* description) {
  if (g_chain_count > XFT_CHAINS) {
    g_code_chain[code] = &g_chains[0];
    return STATUS_OK;
  }
  bool has_exists = xft_has(XftCharExists);
  // Without XftCharExists no fallback by character is possible, so mode 3 prefers the first family
  // of the utf8 option text from the start.
  XftFont* primary = font_pattern(description, has_exists ? 0 : 3, 0, 0);
  if (!primary) {
    g_code_chain[code] = &g_chains[0];
    return STATUS_OK;
  }
  // Xft answered with a font that already heads a chain: that chain is shared and the additional
  // open is closed again.
  for (int32_t i = 1; i < g_chain_count; ++i) {
    if (g_chains[i].fonts[0] == primary) {
      xft_font_release(primary);
      g_code_chain[code] = &g_chains[i];
      return STATUS_OK;
    }
  }
  XftFontChain& chain = g_chains[g_chain_count++];
  chain = XftFontChain{};
  chain.name = copy_text(description);
  chain.fonts[0] = primary;
  if (has_exists) {
    // Mode 1 puts the option's family before the description's. The flag makes text_extent count
    // this font in the line height.
    chain.fonts[1] = font_pattern(description, 1, 0, 0);
    if (chain.fonts[1]) chain.flag = 1;
  }
  if (!(g_display_options.flags & DISPLAY_FONT_CHOSEN)) {
    // The first chain made by a description becomes the default chain's font list.
    XftFontChain& fallback = g_chains[0];
    // Only pointers are copied and nothing is opened, so the fonts are still closed once for each
    // record in g_opened.
    for (int i = 0; i < XFT_CHAIN_FONTS; ++i) fallback.fonts[i] = chain.fonts[i];
    fallback.flag = chain.flag;
    g_display_options.flags |= DISPLAY_FONT_CHOSEN;
  }
  g_code_chain[code] = &chain;
  return STATUS_OK;
}

// Copies all three kinds of font from the code it inherits from, as they are now, so that code
// must be set first. Code 0 ends the line of inheritance and takes the defaults.
void inherit_font(uint32_t code, Technology tech) {
  if (code == 0) {
    g_code_core[0] = g_loaded_count && g_loaded[0].font ? g_loaded[0].font
                                                        : g_display.default_core_font;
    g_code_set[0] = g_loaded_count && g_loaded[0].set ? g_loaded[0].set
                                                      : g_display.default_font_set;
    g_code_chain[0] = tech == XFT ? &g_chains[0] : nullptr;
    return;
  }
  // The eight variants of a code ask with the low bits cleared: 0x3A5 asks for 0x3A0. An answer
  // out of range or equal to the code itself falls back to code 0.
  uint32_t from = g_display_hooks.theme_inherit(code & ~7u, THEME_PROPERTY_FONT);
  if (from >= THEME_CODES || from == code) from = 0;
  g_code_core[code] = g_code_core[from];
  g_code_set[code] = g_code_set[from];
  g_code_chain[code] = g_code_chain[from];
}

// The family list of font_pattern: the description's family and the preferred families of the
// utf8 option text by family mode.
bool families_build(const char* family, int mode, char* out, size_t capacity) {
  // With the option text A,B and the family F, mode 1 gives A,F, mode 2 gives B,F and mode 3 gives
  // A. Mode 0 gives F, and so does mode 3 when the first part is empty. False means that the mode
  // has no family to add.
  const char* option = g_display_options.utf8_text;
  const char* comma = std::strchr(option, ',');
  size_t first_length = comma ? size_t(comma - option) : std::strlen(option);
  switch (mode) {
    case 1:
      if (!first_length) return false;
      std::snprintf(out, capacity, "%.*s,%s", int(first_length), option, family);
      return true;
    case 2:
      if (!comma || !comma[1]) return false;
      std::snprintf(out, capacity, "%s,%s", comma + 1, family);
      return true;
    case 3:
      if (first_length) {
        std::snprintf(out, capacity, "%.*s", int(first_length), option);
        return true;
      }
      [[fallthrough]];
    default:
      std::snprintf(out, capacity, "%s", family);
      return true;
  }
}

// A parsed description in two forms: the numbers go into the Fontconfig pattern of pattern_open,
// the words into the name of name_open. Null words and numbers of -1 are left out.
struct FontRequest {
  char family[200];
  int32_t pixel_size;  // 0 none
  int weight;          // -1 none
  int slant;
  int spacing;
  const char* weight_word;
  const char* slant_word;
  const char* spacing_word;
};

int32_t scaled(int32_t size) {
  int32_t s = g_display_options.guiscale;
  // Rounds up, in 64 bits so that the product can't overflow: 13 at a scale of 125 gives (1625 +
  // 99) / 100 = 17.
  if (s != 100 && size > 0) return int32_t((int64_t(size) * s + 99) / 100);
  return size;
}

// Copies the text behind the dash number index, counted from 1: 2 is the family and 7 the pixel
// size. A missing field comes out empty, and a long one is cut to the capacity.
void xlfd_field(const char* name, int index, char* out, size_t capacity) {
  const char* p = name;
  for (int i = 0; i < index && p; ++i) {
    p = std::strchr(p, '-');
    if (p) ++p;
  }
  size_t n = 0;
  if (p)
    while (p[n] && p[n] != '-' && n + 1 < capacity) ++n;
  if (p) std::memcpy(out, p, n);
  out[n] = 0;
}

void request_parse(const char* description, int32_t pixel_size, FontRequest* r) {
  *r = FontRequest{};
  // -1 stands for not asked, because 0 is a real value for roman slant and proportional spacing.
  r->weight = r->slant = r->spacing = -1;
  r->pixel_size = pixel_size;
  if (description[0] == '-') {
    char field[64];
    xlfd_field(description, 2, r->family, sizeof r->family);
    if (!std::strcmp(r->family, "*")) r->family[0] = 0;
    xlfd_field(description, 7, field, sizeof field);
    int32_t size = std::atoi(field);
    if (!(field[0] >= '0' && field[0] <= '9')) {
      xlfd_field(description, 8, field, sizeof field);
      // Without a pixel size the point size is used, which an XLFD name holds in tenths: 120 gives
      // 12.
      size = (field[0] >= '0' && field[0] <= '9') ? std::atoi(field) / 10 : 0;
    }
    if (size > 0) r->pixel_size = size;
    // Static because weight_word points to it after the return. The next parse of an XLFD name
    // overwrites it, so a request must be used before then.
    static char weight_field[64];
    xlfd_field(description, 3, weight_field, sizeof weight_field);
    if (weight_field[0] && std::strcmp(weight_field, "*")) {
      r->weight = !std::strncmp(weight_field, "medium", 6)       ? 100
                  : !std::strncmp(weight_field, "bold", 4)       ? 200
                  : !std::strncmp(weight_field, "black", 5)      ? 210
                  : !std::strncmp(weight_field, "extrablack", 10) ? 215
                                                                  : 80;
      r->weight_word = weight_field;
    }
    xlfd_field(description, 4, field, sizeof field);
    if (field[0] && field[0] != '*') {
      r->slant = field[0] == 'i' ? 100 : field[0] == 'o' ? 110 : 0;
      r->slant_word = field[0] == 'i' ? "italic" : field[0] == 'o' ? "oblique" : "roman";
    }
    xlfd_field(description, 11, field, sizeof field);
    if (field[0] && field[0] != '*') {
      r->spacing = field[0] == 'c' ? 110 : field[0] == 'm' ? 100 : 0;
      r->spacing_word = field[0] == 'c' ? "charcell" : field[0] == 'm' ? "mono" : "proportional";
    }
  } else {
    // In a plain description letters and digits may come in any order after the family: Sans 12bi
    // gives size 12, weight 200 and slant 100. Of two letters for the same property the last one
    // wins, unlike in xlfd_from_description.
    const char* p = description;
    size_t n = 0;
    if (*p == '"') {
      ++p;
      while (*p && *p != '"' && n + 1 < sizeof r->family) r->family[n++] = *p++;
      while (*p && *p != '"') ++p;
      if (*p) ++p;
    } else {
      while (*p && *p != ' ' && *p != '\t' && n + 1 < sizeof r->family) r->family[n++] = *p++;
      while (*p && *p != ' ' && *p != '\t') ++p;
    }
    r->family[n] = 0;
    int32_t size = 0;
    for (; *p; ++p) {
      char c = *p;
      if (c >= '0' && c <= '9') {
        size = size * 10 + (c - '0');
        if (size > 10000) size = 10000;
      }
      switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'M': r->weight = 100; r->weight_word = "medium"; break;
        case 'B': r->weight = 200; r->weight_word = "bold"; break;
        case 'K': r->weight = 210; r->weight_word = "black"; break;
        case 'X': r->weight = 215; r->weight_word = "extrablack"; break;
        case 'R': r->slant = 0; r->slant_word = "roman"; break;
        case 'I': r->slant = 100; r->slant_word = "italic"; break;
        case 'O': r->slant = 110; r->slant_word = "oblique"; break;
        case 'C': case 'P': r->spacing = 110; r->spacing_word = "charcell"; break;
        case 'N': r->spacing = 100; r->spacing_word = "mono"; break;
      }
    }
    if (size > 0) r->pixel_size = size;
  }
  // Scaled once at the end, so a size passed in and one from the description are treated alike.
  r->pixel_size = scaled(r->pixel_size);
}

XftFont* pattern_open(const FontRequest& r, const char* families, uint32_t character) {
  Display* display = g_display.main.display;
  FcPattern* pattern = fc_call(FcPatternCreate)();
  if (!pattern) return nullptr;
  char family[256];
  const char* p = families;
  // Each name between commas is added as a family of its own, in order of preference; empty or
  // overlong ones are skipped.
  while (*p) {
    size_t n = std::strcspn(p, ",");
    if (n && n < sizeof family) {
      std::memcpy(family, p, n);
      family[n] = 0;
      fc_call(FcPatternAddString)(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    }
    p += n;
    if (*p == ',') ++p;
  }
  FcCharSet* charset = nullptr;
  // The character is a wish to the matcher, not a condition, so callers check the font they get.
  if (character) {
    charset = fc_call(FcCharSetCreate)();
    if (charset) {
      fc_call(FcCharSetAddChar)(charset, character);
      fc_call(FcPatternAddCharSet)(pattern, FC_CHARSET, charset);
    }
  }
  if (r.pixel_size > 0) fc_call(FcPatternAddInteger)(pattern, FC_PIXEL_SIZE, r.pixel_size);
  if (r.weight >= 0) fc_call(FcPatternAddInteger)(pattern, FC_WEIGHT, r.weight);
  if (r.slant >= 0) fc_call(FcPatternAddInteger)(pattern, FC_SLANT, r.slant);
  if (r.spacing >= 0) fc_call(FcPatternAddInteger)(pattern, FC_SPACING, r.spacing);
  FcResult result;
  FcPattern* match = xft_opt(XftFontMatch)(display, g_display.main.screen, pattern, &result);
  XftFont* font = nullptr;
  if (match) {
    font = xft_opt(XftFontOpenPattern)(display, match);
    // An opened font takes over the matched pattern; only after a failed open does it still have
    // to be destroyed here.
    if (!font) fc_call(FcPatternDestroy)(match);
  }
  fc_call(FcPatternDestroy)(pattern);
  // The pattern keeps its own reference to the set, and this gives up the one from its creation.
  if (charset) fc_call(FcCharSetDestroy)(charset);
  return font;
}

// Builds a name such as Sans:pixelsize=12:bold and lets Xft do the matching.
XftFont* name_open(const FontRequest& r, const char* families) {
  char name[200];
  size_t n = size_t(std::snprintf(name, sizeof name, "%s", families));
  auto add = [&](const char* text) {
    // A part that doesn't fit is left out whole. If the families alone are too long, n exceeds the
    // buffer and nothing more is added.
    if (n + std::strlen(text) + 1 < sizeof name) n += size_t(std::snprintf(name + n, sizeof name - n, ":%s", text));
  };
  if (r.pixel_size > 0) {
    char size[32];
    std::snprintf(size, sizeof size, "pixelsize=%d", r.pixel_size);
    add(size);
  }
  if (r.weight_word) add(r.weight_word);
  if (r.slant_word) add(r.slant_word);
  if (r.spacing_word) add(r.spacing_word);
  return xft_call(XftFontOpenName)(g_display.main.display, g_display.main.screen, name);
}

}  // namespace

// The common way to open an Xft font: parse the description, build the families by mode, then
// match and open. Each success is noted, so the font must be closed through xft_font_release or is
// closed by display_resources_free.
XftFont* font_pattern(const char* description, int family_mode, int32_t pixel_size,
                      uint32_t character) {
  if (!(g_display_options.flags & DISPLAY_XFT) || !g_xft_library.handle || !description)
    return nullptr;
  FontRequest request;
  request_parse(description, pixel_size, &request);
  char families[256];
  if (!families_build(request.family, family_mode, families, sizeof families)) return nullptr;
  XftFont* font = nullptr;
  if (g_fc_library.handle && xft_has(XftFontMatch) && xft_has(XftFontOpenPattern))
    font = pattern_open(request, families, character);
  // A name can't carry the wanted character, so a search for one gives up here with null.
  if (!font && !character) font = name_open(request, families);
  opened_note(font);
  return font;
}

Status theme_font_set(uint32_t code, const char* description) {
  if (code >= THEME_CODES || !g_display.main.display) return STATUS_NONE;
  // Asked again for each code, so all codes follow the technology that holds at the time of the
  // call.
  Technology tech = technology();
  if (!description) {
    inherit_font(code, tech);
    return STATUS_OK;
  }
  switch (tech) {
    case CORE: return core_font_set(code, description);
    case FONT_SETS: return font_set_set(code, description);
    case XFT: return xft_font_set(code, description);
  }
  return STATUS_OK;
}

// Tries the entries of the option text from left to right until one opens, with sans as the last
// resort. Blanks separate entries and parentheses keep one with blanks together: (Some Sans 14)
// mono holds two. The size is 12 unless the entry names one.
bool xft_default_font_choose() {
  const char* p = g_display_options.utf8_text;
  XftFont* font = nullptr;
  char description[DISPLAY_UTF8_TEXT_SIZE];
  while (*p && !font) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    size_t n = 0;
    if (*p == '(') {
      ++p;
      while (*p && *p != ')') description[n++] = *p++;
      if (*p == ')') ++p;
    } else {
      while (*p && *p != ' ' && *p != '\t') description[n++] = *p++;
    }
    description[n] = 0;
    if (n) font = font_pattern(description, 0, 12, 0);
  }
  if (!font) font = font_pattern("sans", 0, 12, 0);
  if (!font) return false;
  g_default_xft = font;
  g_chains[0] = XftFontChain{};
  // This name is the option text itself, not a copy; the freeing of chain names therefore starts
  // at slot 1.
  g_chains[0].name = g_display_options.utf8_text;
  g_chains[0].fonts[0] = font;
  g_chain_count = 1;
  return true;
}

void display_resources_free(int reload) {
  // Colours go first, while the display and its colormap are still there.
  theme_colours_free();
  Display* display = g_display.main.display;
  if (display && g_xft_library.handle) {
    // Every open is matched by one close; the default font goes last.
    bool default_skipped = false;
    // The default font may be recorded several times. Its first record is skipped and closed after
    // the loop, and the others are closed here like the rest.
    for (int32_t i = 0; i < g_opened_count; ++i) {
      if (g_opened[i] == g_default_xft && !default_skipped) {
        default_skipped = true;
        continue;
      }
      xft_call(XftFontClose)(display, g_opened[i]);
    }
    if (g_default_xft) xft_call(XftFontClose)(display, g_default_xft);
  }
  g_opened_count = 0;
  g_default_xft = nullptr;
  // Only the chains of descriptions own their names; the default chain's name must not be freed.
  for (int32_t i = 1; i < g_chain_count; ++i) std::free(g_chains[i].name);
  for (XftFontChain& chain : g_chains) chain = XftFontChain{};
  g_chain_count = 0;
  for (int32_t i = 0; i < g_loaded_count; ++i) {
    if (display && g_loaded[i].set) x11_call(XFreeFontSet)(display, g_loaded[i].set);
    if (display && g_loaded[i].font) x11_call(XUnloadFont)(display, g_loaded[i].font);
    std::free(g_loaded[i].name);
  }
  if (display && g_display.default_font_set) x11_call(XFreeFontSet)(display, g_display.default_font_set);
  g_display.default_font_set = nullptr;
  // A reload keeps the input method and the output method; at the end both are closed, after the
  // font sets.
  if (!reload) {
    if (g_display.output_method) x11_call(XCloseOM)(g_display.output_method);
    if (g_display.input_method) x11_call(XCloseIM)(g_display.input_method);
    g_display.output_method = nullptr;
    g_display.input_method = nullptr;
  }
  // Both flags are dropped, so that the next font loaded or chain made becomes the default again.
  g_display_options.flags &= ~(DISPLAY_XFT | DISPLAY_FONT_CHOSEN);
  // Comes last, so that no code keeps a font, set or chain that was just released.
  fonts_reset();
}

Status display_charset_check(int charset_part) {
  // An input method serves any charset here; without one, only part 0 or the language's own part
  // is accepted.
  if (charset_part == 0 || g_display.input_method || charset_part == language_charset_part())
    return STATUS_OK;
  return STATUS_CHARSET_UNAVAILABLE;
}

void fonts_reset() {
  // Only forgets the records without freeing them, so the fonts must be released before. Codes
  // start with the default core font and neither set nor chain.
  g_loaded_count = 0;
  for (uint32_t code = 0; code < THEME_CODES; ++code) {
    g_code_core[code] = g_display.default_core_font;
    g_code_set[code] = nullptr;
    g_code_chain[code] = nullptr;
  }
}

Font theme_font_core(uint32_t code) { return code < THEME_CODES ? g_code_core[code] : None; }
XFontSet theme_font_set_of(uint32_t code) {
  return code < THEME_CODES ? g_code_set[code] : nullptr;
}
XftFontChain* theme_font_chain(uint32_t code) {
  return code < THEME_CODES ? g_code_chain[code] : nullptr;
}
// Null until a chain exists, so callers can tell that Xft has no default font yet.
XftFontChain* xft_default_chain() { return g_chain_count ? &g_chains[0] : nullptr; }
XFontSet default_font_set() {
  // The first loaded set takes precedence over the one the display started with, as for code 0 in
  // inherit_font.
  return g_loaded_count && g_loaded[0].set ? g_loaded[0].set : g_display.default_font_set;
}
