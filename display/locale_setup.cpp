// UTF-8 text through the locale: the locale, the X input and output methods, the locale's
// default font set and, when they load, Xft and fontconfig.
#include <clocale>
#include <cstdio>
#include <cstring>

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/theme_fonts.h"
#include "display/x11_entries.h"
#include "foundation/log.h"

namespace {

// Moves the process to a UTF-8 locale and opens the X input and output methods for it.
// locale_setup derives candidate names from the current locale, locale_try tests them, and
// methods_open opens the methods and font set for the one accepted; Xft follows as an extra that
// may fail. DISPLAY_UTF8 is both request and result: it is cleared at the start and set again on
// success. A non-null g_display.input_method marks the work as done.
void remark_with_name(const char* text, const char* name) {
  char line[300];
  std::snprintf(line, sizeof line, "%s %s", text, name);
  log_remark(line);
}

// Tries one locale name: the C library, Xlib's support and the modifiers.
bool locale_try(const char* name, const char** failure) {
  // The C library must switch first, because the two Xlib calls below judge the locale now in
  // force.
  if (!std::setlocale(LC_ALL, name)) {
    *failure = "unknown locale:";
    return false;
  }
  if (!x11_call(XSupportsLocale)()) {
    *failure = "utf8: no usable locale found";
    return false;
  }
  // One accepted modifier string is enough; the second is tried only when the first is refused.
  if (!x11_call(XSetLocaleModifiers)("@im=none") && !x11_call(XSetLocaleModifiers)("")) {
    *failure = "utf8: no usable locale found";
    return false;
  }
  return true;
}

bool ends_with(const char* text, const char* tail) {
  size_t n = std::strlen(text), m = std::strlen(tail);
  // The length test keeps the pointer from starting before the text when the tail is longer.
  return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// Expects the part after the dot and knows four spellings; a mixed form such as "Utf8" does not
// pass.
bool is_utf8_suffix(const char* s) {
  return !std::strcmp(s, "utf8") || !std::strcmp(s, "UTF8") || !std::strcmp(s, "utf-8") ||
         !std::strcmp(s, "UTF-8");
}

// Shared way out for rejected names: it logs the reason, replaces the locale tried last and
// answers the status that callers pass on.
Status locale_fail(const char* text, const char* name) {
  remark_with_name(text, name);
  std::setlocale(LC_ALL, "");
  // Numbers must keep a decimal point, whatever the language of the locale.
  std::setlocale(LC_NUMERIC, "C");
  return STATUS_DENIED;
}

// Opens the input and output methods and the locale's default font set for an accepted name.
Status methods_open(const char* name) {
  Display* display = g_display.main.display;
  g_display.input_method = x11_call(XOpenIM)(display, nullptr, nullptr, nullptr);
  if (!g_display.input_method) return locale_fail("No input method.", name);
  g_display.output_method = x11_call(XOpenOM)(display, nullptr, nullptr, nullptr);
  if (!g_display.output_method) {
    // Closed and cleared because a remaining input method would make locale_setup refuse later
    // calls.
    x11_call(XCloseIM)(g_display.input_method);
    g_display.input_method = nullptr;
    return locale_fail("No output method.", name);
  }
  // A default pattern, used unless the display's own font can be named below.
  std::snprintf(g_display.base_font_name, BASE_FONT_NAME_SIZE, "%s",
                "-*-helvetica-*-r-*-*-*-120-*-*-*-*-*-*");
  XFontStruct* info = g_display.default_core_font
                          ? x11_call(XQueryFont)(display, g_display.default_core_font)
                          : nullptr;
  if (info) {
    unsigned long atom = 0;
    // The FONT property's value is an atom whose name is the full font name.
    if (x11_call(XGetFontProperty)(info, XA_FONT, &atom) && atom) {
      char* font_name = x11_call(XGetAtomName)(display, Atom(atom));
      // A name that does not fit is ignored, since a cut one would match another font or none.
      if (font_name && std::strlen(font_name) < BASE_FONT_NAME_SIZE)
        std::snprintf(g_display.base_font_name, BASE_FONT_NAME_SIZE, "%s", font_name);
      if (font_name) x11_call(XFree)(font_name);
    }
    // Releases the description without unloading the font, which default_core_font still refers
    // to.
    x11_call(XFreeFontInfo)(nullptr, info, 0);
  }
  char** missing = nullptr;
  int missing_count = 0;
  char* default_string = nullptr;
  // Character sets without a font are only listed as missing; neither they nor a null font set
  // make the setup fail.
  g_display.default_font_set = x11_call(XCreateFontSet)(
      display, g_display.base_font_name, &missing, &missing_count, &default_string);
  if (missing) x11_call(XFreeStringList)(missing);
  remark_with_name("utf8 enabled for locale :", name);
  std::setlocale(LC_NUMERIC, "C");
  return STATUS_OK;
}

}  // namespace

Status locale_setup(int forced) {
  DisplayOptions& o = g_display_options;
  // Refuses when UTF-8 was not asked for, the input method is already open or there is no display.
  if (!(o.flags & DISPLAY_UTF8) || g_display.input_method || !g_display.main.display)
    return STATUS_REFUSED;
  o.flags &= ~DISPLAY_UTF8;
  const char* from_environment = std::setlocale(LC_MESSAGES, "");
  if (!from_environment) {
    log_remark("Cannot enable utf8: no locale");
    return STATUS_DENIED;
  }
  // The C library's text is overwritten by the next setlocale: keep a copy.
  static char environment_name[1024];
  std::snprintf(environment_name, sizeof environment_name, "%s", from_environment);
  char name[128];
  const char* failure = nullptr;
  const char* accepted = nullptr;
  // A name this long is tried exactly as it is, without other spellings; its first 99 characters
  // serve for messages.
  if (std::strlen(environment_name) > 99) {
    std::snprintf(name, sizeof name, "%.99s", environment_name);
    if (!locale_try(environment_name, &failure)) return locale_fail(failure, name);
    accepted = environment_name;
  } else {
    std::snprintf(name, sizeof name, "%s", environment_name);
    // With "de_DE.ISO-8859-1" the suffix fails, the base becomes "de_DE", and "de_DE.utf8" and
    // "de_DE.UTF-8" are tried before the two en_US names.
    char* dot = std::strrchr(name, '.');
    if (dot && is_utf8_suffix(dot + 1) && locale_try(name, &failure)) {
      accepted = name;
    } else {
      char base[100];
      size_t base_length = dot ? size_t(dot - name) : std::strlen(name);
      // The limit leaves room for the terminator in base and for the suffixes in the candidates.
      if (base_length > 94) {
        std::setlocale(LC_NUMERIC, "C");
        return STATUS_DENIED;
      }
      std::memcpy(base, name, base_length);
      base[base_length] = 0;
      // Static because accepted may point into it after this block has ended.
      static char candidate[4][112];
      std::snprintf(candidate[0], sizeof candidate[0], "%s.utf8", base);
      std::snprintf(candidate[1], sizeof candidate[1], "%s.UTF-8", base);
      std::snprintf(candidate[2], sizeof candidate[2], "en_US.utf8");
      std::snprintf(candidate[3], sizeof candidate[3], "en_US.UTF-8");
      for (auto& c : candidate) {
        if (locale_try(c, &failure)) {
          accepted = c;
          break;
        }
      }
      if (!accepted) return locale_fail("utf8: no usable locale found", name);
    }
  }
  // Matters above all for the long name, whose suffix has not been looked at yet.
  if (std::strlen(accepted) < 6 ||
      !(ends_with(accepted, ".utf8") || ends_with(accepted, ".UTF8") ||
        ends_with(accepted, "utf-8") || ends_with(accepted, "UTF-8")))
    return locale_fail("utf8: locale with bad name:", accepted);
  Status status = methods_open(accepted);
  if (status != STATUS_OK) return status;
  // A forced setup stops here and leaves Xft out.
  if (forced) {
    o.flags |= DISPLAY_UTF8;
    return STATUS_OK;
  }
  // Without Xft, UTF-8 still counts as enabled, with the font set opened above.
  if (!g_xft_library.handle && xft_library_load() != STATUS_OK) {
    o.flags |= DISPLAY_UTF8;
    return STATUS_OK;
  }
  // The result is not needed: a missing fontconfig does not end the setup.
  if (!g_fc_library.handle) fc_library_load();
  if (xft_has(XftInit)) xft_opt(XftInit)(nullptr);
  o.flags |= DISPLAY_XFT;
  if (!xft_default_font_choose()) {
    log_remark("xft extension broken");
    // Without a usable default font both libraries are dropped, yet UTF-8 itself stays enabled.
    library_unload(&g_fc_library);
    library_unload(&g_xft_library);
    o.flags &= ~DISPLAY_XFT;
  } else {
    log_remark("xft extension active");
  }
  o.flags |= DISPLAY_UTF8;
  return STATUS_OK;
}

Status utf8_input_ensure(int forced) {
  // An unforced call succeeds at once when the input method is open, whereas a forced one then
  // gets STATUS_REFUSED from locale_setup.
  if (forced || !g_display.input_method) return locale_setup(forced);
  return STATUS_OK;
}
