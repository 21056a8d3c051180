// The user configuration 'UCNF': reader, writer and the built-in language names.
#include "files/user_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/config_text.h"
#include "files/graphics_options.h"
#include "foundation/language_list.h"
#include "foundation/text_string.h"
#include "display/theme_fonts.h"

namespace {

// One row of the language table, found by its code through language_row. The primary name is what
// write_user_config puts after LANGUAGE, so kReadNames must lead that name back to the same code.
// A primary name missing there would be read back by its first four letters, as another id.
struct LanguageRow {
  Tag code;
  const char* primary;
  const char* english;  // display name in English
  const char* native;   // display name in the language, plain ASCII
};

// Codes must stay unique, since language_row answers the first match. An id without a row still
// works as a language: it is shown and saved by its four letters.
const LanguageRow kLanguages[] = {
    {make_tag("ENGL"), "english", "English (US)", "English (US)"},
    {make_tag("BULG"), "bulgarian", "Bulgarian", "Bulgarian"},
    {make_tag("CHNA"), "chinese", "Chinese", "Chinese"},
    {make_tag("CROA"), "hrvatski", "Croatian", "Hrvatski"},
    {make_tag("CZEC"), "czech", "Czech", "Cesky"},
    {make_tag("DANS"), "dansk", "Danish", "Dansk"},
    {make_tag("DUTC"), "dutch", "Dutch", "Nederlands"},
    {make_tag("ENGK"), "english_uk", "English (UK)", "English (UK)"},
    {make_tag("ESTO"), "eesti", "Estonian", "Eesti"},
    {make_tag("FINN"), "suomi", "Finnish", "Suomi"},
    {make_tag("FRAN"), "french", "French", "Francais"},
    {make_tag("GERM"), "deutsch", "German", "Deutsch"},
    {make_tag("GREE"), "greek", "Greek", "Greek"},
    {make_tag("HUNG"), "magyar", "Hungarian", "Magyar"},
    {make_tag("INDO"), "indonesia", "Indonesian", "Indonesia"},
    {make_tag("IRSH"), "gaelic", "Irish", "Gaeilge"},
    {make_tag("ITAL"), "italiano", "Italian", "Italiano"},
    {make_tag("JAPA"), "japanese", "Japanese", "Japanese"},
    {make_tag("KORE"), "korean", "Korean", "Korean"},
    {make_tag("LATV"), "latvian", "Latvian", "Latviesu"},
    {make_tag("LITH"), "lithuanian", "Lithuanian", "Lietuviu"},
    {make_tag("MALA"), "melayu", "Malay", "Melayu"},
    {make_tag("MALT"), "malti", "Maltese", "Malti"},
    {make_tag("MONG"), "mongolian", "Mongolian", "Mongolian"},
    {make_tag("NORW"), "norsk", "Norwegian", "Norsk"},
    {make_tag("POLS"), "polski", "Polish", "Polski"},
    {make_tag("PORB"), "portugues_br", "Portuguese (Brazil)", "Portugues (Brasil)"},
    {make_tag("PORT"), "portugues", "Portuguese", "Portugues"},
    {make_tag("ROMN"), "romanian", "Romanian", "Romana"},
    {make_tag("RUSS"), "russian", "Russian", "Russian"},
    {make_tag("SERB"), "serbian", "Serbian", "Serbian"},
    {make_tag("SLVE"), "slovene", "Slovenian", "Slovenscina"},
    {make_tag("SLVK"), "slovak", "Slovak", "Slovencina"},
    {make_tag("SPAN"), "spanish", "Spanish", "Espanol"},
    {make_tag("SPAA"), "spanish_am", "Spanish (America)", "Espanol (America)"},
    {make_tag("SWED"), "svenska", "Swedish", "Svenska"},
    {make_tag("TURK"), "turkish", "Turkish", "Turkce"},
    {make_tag("UKRA"), "ukrainian", "Ukrainian", "Ukrainian"},
    {make_tag("VIET"), "vietnamese", "Vietnamese", "Tieng Viet"},
};

// Several names may lead to one code, as german and deutsch both give GERM. language_id_of
// compares just the length of the table name, so order decides where one name begins another: with
// english ahead of english_uk, the value english_uk would be read as ENGL.
struct LanguageName {
  const char* name;
  Tag code;
};

// Every name that is read, in the order they are tried: a name that begins a longer one comes
// after it.
const LanguageName kReadNames[] = {
    {"bulgarian", make_tag("BULG")},  {"castellano", make_tag("SPAN")},
    {"chinese", make_tag("CHNA")},    {"croatian", make_tag("CROA")},
    {"czech", make_tag("CZEC")},      {"danish", make_tag("DANS")},
    {"dansk", make_tag("DANS")},      {"deutsch", make_tag("GERM")},
    {"dutch", make_tag("DUTC")},      {"eesti", make_tag("ESTO")},
    {"english_uk", make_tag("ENGK")}, {"english_us", make_tag("ENGL")},
    {"english", make_tag("ENGL")},    {"espanol_am", make_tag("SPAA")},
    {"espanol", make_tag("SPAN")},    {"estonian", make_tag("ESTO")},
    {"finnish", make_tag("FINN")},    {"francais", make_tag("FRAN")},
    {"french", make_tag("FRAN")},     {"gaeilge", make_tag("IRSH")},
    {"gaelic", make_tag("IRSH")},     {"german", make_tag("GERM")},
    {"greek", make_tag("GREE")},      {"hrvatski", make_tag("CROA")},
    {"hungarian", make_tag("HUNG")},  {"indonesia", make_tag("INDO")},
    {"indonesian", make_tag("INDO")}, {"irish", make_tag("IRSH")},
    {"italian", make_tag("ITAL")},    {"italiano", make_tag("ITAL")},
    {"japanese", make_tag("JAPA")},   {"korean", make_tag("KORE")},
    {"latvian", make_tag("LATV")},    {"lithuanian", make_tag("LITH")},
    {"magyar", make_tag("HUNG")},     {"malay", make_tag("MALA")},
    {"maltese", make_tag("MALT")},    {"malti", make_tag("MALT")},
    {"melayu", make_tag("MALA")},     {"mongolian", make_tag("MONG")},
    {"nederlands", make_tag("DUTC")}, {"norsk", make_tag("NORW")},
    {"norwegian", make_tag("NORW")},  {"polish", make_tag("POLS")},
    {"polski", make_tag("POLS")},     {"portugues_br", make_tag("PORB")},
    {"portuguese_br", make_tag("PORB")}, {"portuguese", make_tag("PORT")},
    {"portugues", make_tag("PORT")},  {"romanian", make_tag("ROMN")},
    {"russian", make_tag("RUSS")},    {"serbian", make_tag("SERB")},
    {"slovak", make_tag("SLVK")},     {"slovencina", make_tag("SLVK")},
    {"slovene", make_tag("SLVE")},    {"slovenian", make_tag("SLVE")},
    {"slovenscina", make_tag("SLVE")}, {"spanish_am", make_tag("SPAA")},
    {"spanish", make_tag("SPAN")},    {"suomi", make_tag("FINN")},
    {"svenska", make_tag("SWED")},    {"swedish", make_tag("SWED")},
    {"turkce", make_tag("TURK")},     {"turkish", make_tag("TURK")},
    {"ukrainian", make_tag("UKRA")},  {"viet", make_tag("VIET")},
    {"vietnamese", make_tag("VIET")},
};

// The interval in effect, -1 for the default. Reading a configuration does not change it: a caller
// passes the value on through reminder_interval_set, or write_user_config takes it over while
// saving.
int32_t g_reminder = -1;

// A prefix test, case-sensitive. Keys that take a value are passed with their trailing space, so a
// longer word such as THEMES does not match THEME.
bool key_is(const char* line, const char* key) {
  return std::strncmp(line, key, std::strlen(key)) == 0;
}

// A decimal number at the start of text; false when there is no digit.
bool decimal_read(const char*& text, uint32_t& value) {
  // On failure neither text nor value is changed, so a caller can go on reading at the same place.
  if (*text < '0' || *text > '9') return false;
  uint64_t v = 0;
  while (*text >= '0' && *text <= '9') {
    v = v * 10 + uint32_t(*text++ - '0');
    // Capping at each digit keeps the 64-bit sum from overflowing however long the number is. It
    // also leaves bits 30 and 31 clear, which cache_line needs for the unit: 9999999999 becomes
    // 0x3FFFFFFF.
    if (v > kCacheSizeNumber) v = kCacheSizeNumber;
  }
  value = uint32_t(v);
  return true;
}

// What user_line gathers over the lines of one file. The pointers are the caller's buffers, and
// all but theme may be null; flags starts at kUserConfigStart and is changed line by line into the
// answer of read_user_config.
struct UserReading {
  uint32_t flags;
  bool theme_taken;
  char* theme;
  Tag* languages;
  int language_count;
  bool language_read;
  int32_t* reminder;
  char* cache_folder;
  uint32_t* size1;
  uint32_t* size2;
};

// Reads mode, up to two sizes and a folder. "1 200M 0 /tmp" gives mode 1, size1 200 with the mega
// bit, size2 0 and the folder /tmp. A mode that is missing or above 2 drops the whole line.
void cache_line(UserReading& r, const char* value) {
  uint32_t mode = 0;
  if (!decimal_read(value, mode) || mode > 2) return;
  r.flags = (r.flags & ~kUserCacheMask) | (mode << kUserCacheShift);
  uint32_t* sizes[2] = {r.size1, r.size2};
  for (uint32_t* out : sizes) {
    const char* p = config_value_after(value);
    uint32_t number = 0;
    // A part that is not a number ends the sizes without moving value, so the same part is then
    // taken as the folder. The size not reached keeps the 0 it was given before reading.
    if (!decimal_read(p, number)) break;
    if (*p == 'k' || *p == 'K') {
      number |= kCacheSizeKilo;
      ++p;
    } else if (*p == 'm' || *p == 'M') {
      number |= kCacheSizeMega;
      ++p;
    }
    if (out) *out = number;
    value = p;
  }
  value = config_value_after(value);
  // A folder that does not fit with its terminating zero is left out rather than cut, since a cut
  // path would name another folder.
  if (r.cache_folder && std::strlen(value) < kCacheFolderSize) std::strcpy(r.cache_folder, value);
}

// Adds one language per line, in file order, which is the order of preference the list keeps.
void language_line(UserReading& r, const char* value) {
  // After a LANGUAGE default line the later languages are ignored; those read before it stay.
  if (r.flags & kUserNoLanguage) return;
  if (config_value_is_default(value)) {
    r.flags |= kUserNoLanguage;
    return;
  }
  Tag id = language_id_of(value);
  if (!id) return;
  r.language_read = true;
  // Without a list the id goes straight to the preference list, and language_count stays 0. With
  // one, languages beyond the tenth are dropped.
  if (!r.languages) {
    language_add(id);
  } else if (r.language_count < kUserLanguages) {
    r.languages[r.language_count++] = id;
  }
}

// Called by config_text_read with context pointing at the UserReading. A line that matches no key,
// or whose value cannot be read, leaves the settings as they were.
void user_line(void* context, const char* line) {
  UserReading& r = *static_cast<UserReading*>(context);
  if (line[0] == '!' || line[0] == '#' || line[0] == ';') return;
  if (key_is(line, "THEME ")) {
    const char* value = config_value_after(line + 6);
    // The first usable theme name wins. A THEME default line does not count as one, so a name on a
    // later line is still taken.
    if (r.theme_taken || !*value) return;
    if (config_value_is_default(value)) {
      // Only a caller that asks for the language list gets its theme buffer emptied here; for
      // others the buffer keeps what it held before the call.
      if (r.languages) r.theme[0] = 0;
      return;
    }
    // A name too long for the buffer is not cut into another theme's name.
    if (std::strlen(value) >= kThemeNameSize) return;
    std::strcpy(r.theme, value);
    r.theme_taken = true;
    r.flags &= ~kUserNoTheme;
  } else if (key_is(line, "NO_FONTS")) {
    // Fonts are on in kUserConfigStart, so the line can only switch them off and the writer leaves
    // it out when they are on.
    r.flags &= ~kUserFonts;
  } else if (key_is(line, "REMINDER ") || key_is(line, "AUTOSAVE ")) {
    const char* value = config_value_after(line + 9);
    uint32_t minutes = 0;
    if (config_value_is_default(value) || !decimal_read(value, minutes)) return;
    if (r.reminder) *r.reminder = int32_t(minutes);
    r.flags &= ~kUserReminderDefault;
  } else if (key_is(line, "CORES ")) {
    const char* value = config_value_after(line + 6);
    uint32_t cores = 0;
    // Only a number changes the cores: a damaged value never makes the program single-core.
    if (config_value_is_default(value) || !decimal_read(value, cores)) return;
    // Two bits are kept, so 5 is stored as 1. The value 3 is also the start value, and the writer
    // writes it as default.
    r.flags = (r.flags & ~kUserCoresMask) | ((cores & 3) << kUserCoresShift);
  } else if (key_is(line, "CACHE ")) {
    cache_line(r, config_value_after(line + 6));
  } else if (key_is(line, "PEGBAR ")) {
    const char* value = config_value_after(line + 7);
    uint32_t pegbar = 0;
    if (config_value_is_default(value)) {
      // The position bits go to 0 here, while a file without a PEGBAR line leaves them at the 3 of
      // kUserConfigStart. The writer uses this difference to decide whether the line is written at
      // all.
      r.flags = (r.flags & ~kUserPegbarMask) | kUserPegbarDefault;
    } else if (decimal_read(value, pegbar)) {
      r.flags = (r.flags & ~(kUserPegbarMask | kUserPegbarDefault)) |
                ((pegbar & 3) << kUserPegbarShift);
    }
  } else if (key_is(line, "XSHORDER ")) {
    const char* value = config_value_after(line + 9);
    uint32_t order = 0;
    if (config_value_is_default(value)) {
      r.flags |= kUserXsheetOrderDefault;
    } else if (decimal_read(value, order)) {
      // A number replaces an earlier default, and any number but 0 sets the order bit.
      r.flags &= ~(kUserXsheetOrder | kUserXsheetOrderDefault);
      if (order) r.flags |= kUserXsheetOrder;
    }
  } else if (key_is(line, "LANGUAGE ")) {
    language_line(r, config_value_after(line + 9));
  }
}

const LanguageRow* language_row(Tag id) {
  for (const LanguageRow& row : kLanguages)
    if (row.code == id) return &row;
  return nullptr;
}

// Highest byte first, the reverse of how language_id_of packs the letters: 0x4652414E gives FRAN.
// out needs 5 bytes.
void tag_letters(Tag id, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = char(id >> (24 - 8 * i));
  out[4] = 0;
}

}  // namespace

bool language_names(Tag id, const char** english, const char** native) {
  const LanguageRow* row = language_row(id);
  if (!row) return false;
  *english = row->english;
  *native = row->native;
  return true;
}

// The table names are lower case, so a value such as FRAN matches none of them and is packed as
// letters instead, giving 0x4652414E. This is how ids without a row come back from a saved file.
Tag language_id_of(const char* value) {
  for (const LanguageName& n : kReadNames)
    if (std::strncmp(value, n.name, std::strlen(n.name)) == 0) return n.code;
  char plain[64];
  // Letters beyond the first four do not matter; a cut text is still usable.
  text_unescape(value, plain, sizeof plain, nullptr);
  if (std::strlen(plain) < 4) return 0;
  return (Tag(uint8_t(plain[0])) << 24) | (Tag(uint8_t(plain[1])) << 16) |
         (Tag(uint8_t(plain[2])) << 8) | Tag(uint8_t(plain[3]));
}

// Sets the optional outputs to their defaults first, then lets user_line overwrite them, so a file
// with no usable lines still gives defined results. The theme buffer is not preset: while
// kUserNoTheme is set in the answer, it holds no theme name read from the file.
uint32_t read_user_config(int file, char* theme, Tag* languages, int32_t* reminder,
                          char* cache_folder, uint32_t* size1, uint32_t* size2, char* work) {
  if (languages) languages[1] = 0;
  if (reminder) *reminder = -1;
  if (cache_folder) cache_folder[0] = 0;
  if (size1) *size1 = 0;
  if (size2) *size2 = 0;
  UserReading r{kUserConfigStart, false, theme, languages, 0, false,
                reminder, cache_folder, size1, size2};
  config_text_read(file, work, user_line, &r, "ucnf: file error");
  if (languages) {
    if (!r.language_read || r.language_count == 0) {
      // The id -1 in the first place marks that no language was chosen; write_user_config turns it
      // back into LANGUAGE default.
      languages[0] = Tag(-1);
      languages[1] = 0;
    } else if (r.language_count < kUserLanguages) {
      languages[r.language_count] = 0;
    }
  } else if (!r.language_read) {
    r.flags |= kUserNoLanguage;
  }
  return r.flags;
}

// Writes in three blocks that reuse one buffer, and stops at the first that fails. The file may
// then hold the earlier blocks, and choices already put into effect are not taken back.
Status write_user_config(int file, const char* theme, const Tag* languages, int32_t reminder,
                         const char* cache_folder, uint32_t size1, uint32_t size2,
                         uint32_t flags) {
  char text[4096];
  int n = std::snprintf(text, sizeof text, "/* Computer generated - do not change */\n\nTHEME %s\n",
                        theme && *theme ? theme : "default");
  if (!(flags & kUserFonts)) n += std::snprintf(text + n, sizeof text - n, "NO_FONTS\n");
  if (reminder < 0) {
    n += std::snprintf(text + n, sizeof text - n, "REMINDER default\n");
  } else {
    n += std::snprintf(text + n, sizeof text - n, "REMINDER %d\n", reminder);
    // Takes effect before the write and stays even if that fails. A default reminder leaves the
    // interval in effect unchanged.
    g_reminder = reminder;
  }
  if (!config_write_all(file, text, uint32_t(n))) return STATUS_IO;

  n = 0;
  bool language_default = !languages;
  for (int i = 0; languages && i < kUserLanguages; ++i) {
    if (languages[i] == 0 || languages[i] == Tag(-1)) {
      // An ending 0 means default only when the list is empty, but -1 does so at any place: FRAN
      // followed by -1 writes LANGUAGE french and then LANGUAGE default.
      language_default = i == 0 || languages[i] == Tag(-1);
      break;
    }
    char letters[5];
    n += std::snprintf(text + n, sizeof text - n, "LANGUAGE %s\n",
                       language_name(languages[i], letters, nullptr, 0, nullptr));
  }
  if (language_default) n += std::snprintf(text + n, sizeof text - n, "LANGUAGE default\n");
  uint32_t cores = (flags & kUserCoresMask) >> kUserCoresShift;
  if (cores == 3) {
    n += std::snprintf(text + n, sizeof text - n, "CORES default\n");
  } else {
    n += std::snprintf(text + n, sizeof text - n, "CORES %u\n", cores);
  }
  uint32_t cache_mode = (flags & kUserCacheMask) >> kUserCacheShift;
  const char* folder = cache_folder ? cache_folder : "";
  // With mode 0, no sizes and no folder there is nothing to say, and a file without the line reads
  // back as the same values.
  if (cache_mode || (size1 & kCacheSizeNumber) || (size2 & kCacheSizeNumber) || *folder) {
    auto unit = [](uint32_t size) {
      return (size & kCacheSizeKilo) ? "k " : (size & kCacheSizeMega) ? "M " : " ";
    };
    // Both sizes are written even when 0. Otherwise a folder whose name begins with a digit would
    // be read as a size.
    n += std::snprintf(text + n, sizeof text - n, "CACHE %u %u%s%u%s%s\n", cache_mode,
                       size1 & kCacheSizeNumber, unit(size1), size2 & kCacheSizeNumber,
                       unit(size2), folder);
  }
  if (!config_write_all(file, text, uint32_t(n))) return STATUS_IO;

  n = 0;
  GraphicsOptionBytes& g = graphics_options();
  if (flags & kUserXsheetOrderDefault) {
    n += std::snprintf(text + n, sizeof text - n, "XSHORDER default\n");
    // Bit 1 holds the default order and bit 0 the one in effect, so the default is copied down: 2
    // becomes 3.
    g.xsheet_order = (g.xsheet_order & ~1u) | ((g.xsheet_order >> 1) & 1);
  } else {
    uint32_t order = (flags & kUserXsheetOrder) ? 1 : 0;
    n += std::snprintf(text + n, sizeof text - n, "XSHORDER %u\n", order);
    g.xsheet_order = (g.xsheet_order & ~1u) | order;
  }
  uint32_t pegbar = (flags & kUserPegbarMask) >> kUserPegbarShift;
  if (!(flags & kUserPegbarDefault)) {
    n += std::snprintf(text + n, sizeof text - n, "PEGBAR %u\n", pegbar);
    g.pegbar = (g.pegbar & ~3u) | pegbar;
  } else if (pegbar == 3) {
    // Default with position 3 means the file had no PEGBAR line, so none is written and the
    // position in effect becomes 0.
    g.pegbar &= ~3u;
  } else {
    n += std::snprintf(text + n, sizeof text - n, "PEGBAR default\n");
    // The default position is kept in bits 4 and 5 and copied into the low two: 0x23 becomes 0x22.
    g.pegbar = (g.pegbar & ~3u) | ((g.pegbar >> 4) & 3);
  }
  // Published once, after both choices are set and before the last block is written.
  graphics_options_publish();
  if (n && !config_write_all(file, text, uint32_t(n))) return STATUS_IO;
  return STATUS_OK;
}

// The answer for an id in the table is a constant string; for another it is the caller's buffer,
// valid as long as that is. The display name is made independently of buffer, so a caller may ask
// for either alone.
const char* language_name(Tag id, char* buffer, char* display_out, uint32_t capacity,
                          uint32_t* length_out) {
  const LanguageRow* row = language_row(id);
  if (display_out && capacity) {
    const char* shown = row ? (display_charset_check(0) == STATUS_OK ? row->native : row->english)
                            : nullptr;
    char letters[5];
    if (!shown) {
      tag_letters(id, letters);
      shown = letters;
    }
    std::snprintf(display_out, capacity, "%s", shown);
    // The length is that of the text after cutting to capacity, and it is not set when no display
    // name is asked for.
    if (length_out) *length_out = uint32_t(std::strlen(display_out));
  }
  if (row) return row->primary;
  if (!buffer) return nullptr;
  tag_letters(id, buffer);
  return buffer;
}

int32_t reminder_interval() { return g_reminder; }
void reminder_interval_set(int32_t minutes) { g_reminder = minutes; }
