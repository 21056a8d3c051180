// The user configuration 'UCNF': the choices a user makes in the preferences window (theme,
// fonts, reminder interval, languages, processor cores, picture cache, x-sheet column order,
// pegbar position), read at start-up and rewritten on request. Reader and writer are symmetrical:
// what read_user_config answers, write_user_config takes.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "foundation/tag.h"

// UserConfigFlags bits.
constexpr uint32_t kUserNoTheme = 0x1;
constexpr uint32_t kUserFonts = 0x2;
constexpr uint32_t kUserNoLanguage = 0x4;
constexpr uint32_t kUserReminderDefault = 0x10;
constexpr uint32_t kUserPegbarDefault = 0x40;
constexpr uint32_t kUserXsheetOrderDefault = 0x80;
constexpr uint32_t kUserCoresMask = 0x3000;
constexpr uint32_t kUserCoresShift = 12;
constexpr uint32_t kUserCacheMask = 0xC000;
constexpr uint32_t kUserCacheShift = 14;
constexpr uint32_t kUserPegbarMask = 0x30000;
constexpr uint32_t kUserPegbarShift = 16;
constexpr uint32_t kUserXsheetOrder = 0x40000;
constexpr uint32_t kUserConfigStart = 0x330FB;

// Cache sizes: the number in the low 30 bits, bit 30 kilo units, bit 31 mega units.
constexpr uint32_t kCacheSizeKilo = 0x40000000;
constexpr uint32_t kCacheSizeMega = 0x80000000;
constexpr uint32_t kCacheSizeNumber = 0x3FFFFFFF;

constexpr int kUserLanguages = 10;
constexpr uint32_t kThemeNameSize = 256;
constexpr uint32_t kCacheFolderSize = 256;

// Reads an open user configuration. The outputs are optional except the theme buffer (256
// bytes) and the work buffer (at least 2,049 bytes). Without a language list the languages go
// to the language preference list.
uint32_t read_user_config(int file, char* theme, Tag* languages, int32_t* reminder,
                          char* cache_folder, uint32_t* size1, uint32_t* size2, char* work);

// Writes the whole configuration; 0, or 1008 on a short write. Also puts the pegbar and x-sheet
// order choices into effect.
Status write_user_config(int file, const char* theme, const Tag* languages, int32_t reminder,
                         const char* cache_folder, uint32_t size1, uint32_t size2,
                         uint32_t flags);

// The primary name of a language id; an id not in the table gives its four letters in buffer
// (5 bytes) and answers buffer (null without one). The display name (native when the display
// can show it, else English) goes to display_out (capacity bytes), its length to length_out.
const char* language_name(Tag id, char* buffer, char* display_out, uint32_t capacity,
                          uint32_t* length_out);
// The English and native display names of a language of the language table; false when the
// table has no such language.
bool language_names(Tag id, const char** english, const char** native);
// The language id a configuration value begins with: the table name that begins it, else its
// first four characters after escapes are decoded; 0 when it has fewer than four.
Tag language_id_of(const char* value);

// The reminder interval in effect (-1: the default).
int32_t reminder_interval();
void reminder_interval_set(int32_t minutes);
