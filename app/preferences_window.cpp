// The preferences and about window: opening with its lists and the values of the user
// configuration, the about picture, layout, the handler, the performance test and closing.
#include "app/preferences_window.h"

#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/main_window.h"
#include "app/manual_viewer.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/config_load.h"
#include "files/graphics_options.h"
#include "files/message_texts.h"
#include "files/rights_file.h"
#include "files/user_config.h"
#include "foundation/data_tree.h"
#include "foundation/dir_access.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "foundation/name_collation.h"
#include "foundation/text_format.h"
#include "foundation/text_string.h"
#include "foundation/version.h"
#include "gui/engine_module.h"
#include "gui/gadget_services.h"
#include "gui/graf_settings.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "image/run_coded_image.h"
#include "player/player_options.h"
#include "raster/stereo_fields.h"
#include "scene/station.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kTitle = 0xB001, kTextDataSheet = 0xB009, kTextPerformance = 0xB00B,
                   kTextDisplay = 0xB00D, kTextHint = 43, kTextCacheSet = 0xB019,
                   kTextTooltips = 0xB021, kTextDefault = 0xB023, kTextContinue = 13,
                   kTextCloseId = 1;
// Both tables are indexed by the kRow constants, so a new row needs its label text and its control
// id at the same position in each. The ids come back in MSG_CHANGED, where the handler switches on
// them.
const uint32_t kRowLabels[kRows] = {0xB011, 0xB013, 0xB015, 0xB017, 0xB01B, 0xB01D, 0xB01F};
const uint32_t kRowValues[kRows] = {kPrefsLanguage, kPrefsTheme, kPrefsReminder, kPrefsCache,
                                    kPrefsCores, kPrefsPegbar, kPrefsOrder};
constexpr uint32_t kPerformanceText = 0x10009A, kDataSheetText = 0x1000A6,
                   kDataSheetTitle = 0xD015, kCacheRestartText = 0x20000A,
                   kHelpMissing = 0x100016;
// Stands in for the flags of a user configuration that could not be opened. config_read replaces
// its cores field, so that part of the number never takes effect.
constexpr uint32_t kNoConfigFlags = 0xDF;
constexpr int32_t kMargin = 4;
constexpr int32_t kAboutWidth = 800, kAboutHeight = 250;
// The lengths of the performance test's two phases in seconds (its timer steps once a second).
constexpr int64_t kPerformanceSeconds[2] = {4, 2};

GadgetValue text_value(uint32_t value, uint32_t id) { return dialog_text_value(value, id); }

void attach(PreferencesWindow* w, GadgetRecord* g) { dialog_attach(&w->window, g); }

// Makes room for one more entry in a list that doubles when full (one slot is kept spare for the
// entry added after the scan); answers false when memory runs short.
template <class T>
bool room_for_one(T** items, int32_t count, int32_t* capacity) {
  // With a capacity of 8 the seventh entry still fits (6 + 1 < 8), and the eighth doubles the
  // array to 16 first. After a true answer there is room for the caller's entry and one more,
  // which languages_build uses for English.
  if (count + 1 < *capacity) return true;
  auto* more = static_cast<T*>(std::realloc(*items, sizeof(T) * size_t(*capacity * 2)));
  // A failed realloc leaves the old block untouched, so the list keeps what it has. The callers
  // then end their scan and work with the entries found so far.
  if (!more) return false;
  *items = more;
  *capacity *= 2;
  return true;
}

// Languages: every "xxxxBASE..." file beside the English base language file.
void languages_build(PreferencesWindow* w) {
  // Builds the language list that the menu and the configuration refer to by position. If the
  // first allocation fails the count stays 0 and the menu offers only its default entry.
  char path[kPathSize];
  int32_t capacity = 8;
  w->languages = static_cast<LanguageEntry*>(std::calloc(size_t(capacity), sizeof(LanguageEntry)));
  if (!w->languages) return;
  // Only the folder of this path is wanted: the file name is cut off after the last slash. If the
  // path or the folder cannot be had, the scan is skipped and English is still added below.
  if (lang_file_path(path, make_tag("ENGL"), make_tag("BASE")) == STATUS_OK) {
    char* slash = std::strrchr(path, '/');
    if (slash) slash[1] = 0;
    char folder[kPathSize];
    std::strcpy(folder, path);
    DirAccess access{};
    char name[kPathSize];
    // dir_op takes the folder in name when opening and hands back entry names in the same buffer.
    // The separate folder copy is needed to build full paths during the scan.
    std::strcpy(name, folder);
    if (dir_op(&access, kDirOpen, name) == STATUS_OK) {
      while (dir_op(&access, kDirNext, name) == STATUS_OK) {
        // The next step reads characters 4 to 7, so shorter names must be dropped first. A name
        // such as "frenbase.txt" passes, since the letters are compared in upper case, and gives
        // the id FREN.
        if (std::strlen(name) <= 7) continue;
        char base[5] = {char(std::toupper(uint8_t(name[4]))), char(std::toupper(uint8_t(name[5]))),
                        char(std::toupper(uint8_t(name[6]))), char(std::toupper(uint8_t(name[7]))), 0};
        if (std::strcmp(base, "BASE") != 0) continue;
        char full[2 * kPathSize];
        std::snprintf(full, sizeof full, "%s%s", folder, name);
        struct stat st;
        if (stat(full, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        char id_text[5];
        for (int i = 0; i < 4; ++i) {
          char c = name[i];
          id_text[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        }
        id_text[4] = 0;
        // English is left out here because it is added once after the scan, which also keeps it
        // present when its file was not met. XXXX is not offered as a language.
        if (!std::strcmp(id_text, "ENGL") || !std::strcmp(id_text, "XXXX")) continue;
        Tag id = make_tag(id_text);
        bool listed = false;
        // Ids are in upper case by now, so two files whose names differ only in case or in what
        // follows BASE give one entry.
        for (int32_t i = 0; i < w->language_count; ++i) listed |= w->languages[i].id == id;
        if (listed) continue;
        if (!room_for_one(&w->languages, w->language_count, &capacity)) break;
        LanguageEntry& e = w->languages[w->language_count++];
        e.id = id;
        char letters[5];
        language_name(id, letters, e.name, sizeof e.name, nullptr);
      }
      dir_op(&access, kDirClose, name);
    }
  }
  // This write has no capacity check of its own: it relies on the spare slot that room_for_one
  // keeps. A scan that found A and then B gives A, B, ENGL here and ENGL, B, A after the reversal.
  LanguageEntry& english = w->languages[w->language_count++];
  english.id = make_tag("ENGL");
  char letters[5];
  language_name(english.id, letters, english.name, sizeof english.name, nullptr);
  // Pushed at the head: the chain's order is the reverse of the scan, English first.
  std::reverse(w->languages, w->languages + w->language_count);
}

// The text of a theme shown under a name of the built-in set, else the name itself.
const char* theme_display(const char* name) {
  // The position in this table selects the message: Medium is entry 2 and so uses text 0xB0B4.
  // Reordering the names would show the wrong texts.
  static const char* const kNames[6] = {"Extradark", "Dark", "Medium", "Light", "Minimal", "Paper"};
  for (uint32_t i = 0; i < 6; ++i)
    if (name_compare(name, kNames[i], 2) == 0) return message_text_or_empty(0xB0B0 + 2 * i);
  // Null tells themes_build that the name is not a built-in one, and it then shows the decoded
  // file name.
  return nullptr;
}

// Fills the theme list with two strings per entry: the name for the menu and the untouched file
// name. The configuration stores the file name, so it must not be cleaned up or translated like
// the shown one.
void themes_build(PreferencesWindow* w) {
  char path[kPathSize];
  int32_t capacity = 8;
  w->themes = static_cast<ThemeEntry*>(std::calloc(size_t(capacity), sizeof(ThemeEntry)));
  // The "x" is only a placeholder file name: it is cut off after the last slash to leave the
  // themes folder.
  if (!w->themes || theme_file_path(path, "x") != STATUS_OK) return;
  char* slash = std::strrchr(path, '/');
  if (slash) slash[1] = 0;
  DirAccess access{};
  char name[kPathSize];
  std::strcpy(name, path);
  if (dir_op(&access, kDirOpen, name) != STATUS_OK) return;
  while (dir_op(&access, kDirNext, name) == STATUS_OK) {
    size_t n = std::strlen(name);
    // Skips hidden entries, the . and .. entries, and names ending in a tilde, which editors
    // commonly give to backup copies.
    if (!n || name[n - 1] == '~' || name[0] == '.') continue;
    char shown[256];
    std::snprintf(shown, sizeof shown, "%s", name);
    // Looks at a three-letter extension by its first two letters, in either case. "Blue.bak" is
    // skipped, while a name ending in ".tk" and one more letter loses that extension in the menu
    // only; other names are shown whole.
    if (n >= 4 && name[n - 4] == '.') {
      char a = char(std::tolower(uint8_t(name[n - 3]))), b = char(std::tolower(uint8_t(name[n - 2])));
      if (a == 'b' && b == 'a') continue;
      if (a == 't' && b == 'k') shown[n - 4] = 0;
    }
    char decoded[256];
    // A name that cannot be unescaped is still offered, in its raw form, so that the theme stays
    // selectable.
    if (text_unescape(shown, decoded, sizeof decoded, nullptr) != STATUS_OK)
      std::snprintf(decoded, sizeof decoded, "%s", shown);
    const char* display = theme_display(decoded);
    if (!display) display = decoded;
    if (!*display) continue;
    if (!room_for_one(&w->themes, w->theme_count, &capacity)) break;
    ThemeEntry& e = w->themes[w->theme_count++];
    std::snprintf(e.name, sizeof e.name, "%s", display);
    std::snprintf(e.file, sizeof e.file, "%s", name);
  }
  dir_op(&access, kDirClose, name);
}

// Builds the null-ended text arrays for the menus. Entry 0 of each is the default text, so list
// item i sits at menu choice i + 1, a shift that config_read, choices_take and the handler all
// depend on. It must run after both lists are built, because it points at the names inside them.
void texts_build(PreferencesWindow* w) {
  const char* def = message_text_or_empty(kTextDefault);
  w->language_texts = static_cast<const char**>(
      std::calloc(size_t(w->language_count + w->theme_count + 4), sizeof(char*)));
  if (!w->language_texts) return;
  w->language_texts[0] = def;
  for (int32_t i = 0; i < w->language_count; ++i) w->language_texts[i + 1] = w->languages[i].name;
  // Skips the default, the languages and their ending null. The theme array lies inside the same
  // block, so only language_texts is ever freed.
  w->theme_texts = w->language_texts + w->language_count + 2;
  w->theme_texts[0] = def;
  for (int32_t i = 0; i < w->theme_count; ++i) w->theme_texts[i + 1] = w->themes[i].name;
  w->reminder_texts[0] = def;
  for (int i = 0; i < 5; ++i) w->reminder_texts[i + 1] = message_text_or_empty(0xB061 + 2 * i);
  w->reminder_texts[6] = nullptr;
  w->cache_texts[0] = def;
  w->cache_texts[1] = message_text_or_empty(0xB081);
  w->cache_texts[2] = message_text_or_empty(0xB083);
  w->cache_texts[3] = nullptr;
  w->pegbar_texts[0] = def;
  for (int i = 0; i < 3; ++i) w->pegbar_texts[i + 1] = message_text_or_empty(0xB0A1 + 2 * i);
  w->pegbar_texts[4] = nullptr;
  w->order_texts[0] = def;
  w->order_texts[1] = message_text_or_empty(0xB0A7);
  w->order_texts[2] = message_text_or_empty(0xB0A9);
  w->order_texts[3] = nullptr;
  int32_t threads = omp_get_max_threads();
  w->core_count = preferences_core_modes(threads, w->core_modes);
  int32_t used = 0;
  for (int32_t i = 0; i < w->core_count; ++i) {
    int32_t mode = w->core_modes[i];
    uint32_t id = mode == 0 ? 0xB091 : mode == 1 ? 0xB092 : 0xB094;
    // The half mode shows half the thread count, the other modes the full one. On 8 threads mode 1
    // is given 4 and the others 8.
    FormatItem item = format_int(mode == 1 ? threads / 2 : threads, true);
    char* at = w->core_buffer + used;
    text_format(message_text_or_empty(id), &item, at, uint32_t(sizeof w->core_buffer) - uint32_t(used), 0);
    // The formatted texts lie one after another in core_buffer, each with its ending zero, since
    // core_texts keeps pointers to them and each needs its own bytes.
    used += int32_t(std::strlen(at)) + 1;
    w->core_texts[i] = at;
  }
  w->core_texts[w->core_count] = nullptr;
}

// Gives the text array behind a row's menu. These arrays are rebuilt with the lists, so the
// pointer is good only until the next rebuild, when gadgets_build asks again.
const void* row_source(PreferencesWindow* w, int32_t row) {
  switch (row) {
    case kRowLanguage: return w->language_texts;
    case kRowTheme: return w->theme_texts;
    case kRowReminder: return w->reminder_texts;
    case kRowCache: return w->cache_texts;
    case kRowCores: return w->core_texts;
    case kRowPegbar: return w->pegbar_texts;
    default: return w->order_texts;
  }
}

// Creates the controls and attaches them to the window. It needs the texts from texts_build and
// the choices already in row_values, and it leaves positions to preferences_layout. What is
// created conditionally here must be released under the same conditions in gadgets_release.
void gadgets_build(PreferencesWindow* w) {
  WindowRecord* window = &w->window;
  view_init(&w->view, nullptr, window);
  attach(w, &w->view.gadget);
  w->data_sheet_value = text_value(kPrefsDataSheet, kTextDataSheet);
  button_help_init(&w->data_sheet, &w->data_sheet_value, window);
  attach(w, &w->data_sheet.gadget);
  w->performance_value = text_value(kPrefsPerformance, kTextPerformance);
  button_help_init(&w->performance, &w->performance_value, window);
  attach(w, &w->performance.gadget);
  w->display_value = text_value(kPrefsDisplay, kTextDisplay);
  button_edit_init(&w->display, &w->display_value, window);
  attach(w, &w->display.gadget);
  version_line(w->version_text, sizeof w->version_text);
  // The value points at the window's own version_text buffer, which therefore has to live as long
  // as the label.
  w->version_value = GadgetValue{0, 0, VALUE_TEXT_RAW, w->version_text};
  label_init(&w->version_label, &w->version_value, window);
  attach(w, &w->version_label.gadget);
  if (w->first_run) {
    w->hint_value = text_value(kPrefsHint, kTextHint);
    label_init(&w->hint_label, &w->hint_value, window);
    attach(w, &w->hint_label.gadget);
  }
  for (int32_t r = 0; r < kRows; ++r) {
    // The cores row is dropped when there is nothing to choose, which is the case with fewer than
    // two threads. Layout and release consult row_shown before touching a row.
    w->row_shown[r] = r != kRowCores || w->core_count > 0;
    if (!w->row_shown[r]) continue;
    w->row_label_values[r] = text_value(0, kRowLabels[r]);
    label_init(&w->row_labels[r], &w->row_label_values[r], window);
    w->row_labels[r].align = LABEL_RIGHT | LABEL_VCENTRE;
    attach(w, &w->row_labels[r].gadget);
    // The choice is saved first because the whole value record is replaced on the next line. This
    // is how a selection survives the release and rebuild of the controls.
    uint32_t choice = w->row_values[r].choice;
    w->row_values[r] = GadgetValue{kRowValues[r], choice, VALUE_ARRAY, row_source(w, r)};
    button_menu_init(&w->rows[r], &w->row_values[r], window);
    // The menu shows the default entry for a configured language or theme it does not offer (its
    // file is gone): choosing that entry must still reach the handler to put the default back.
    if (r == kRowLanguage || r == kRowTheme) w->rows[r].button_flags |= BUTTON_NOTIFY_SAME;
    attach(w, &w->rows[r].gadget);
    if (r == kRowCache) {
      w->cache_set_value = text_value(kPrefsCacheSet, kTextCacheSet);
      button_init(&w->cache_set, &w->cache_set_value, window);
      attach(w, &w->cache_set.gadget);
      // The button for the cache settings only works with the third cache choice, the same
      // condition that the handler checks again before it opens the dialog.
      if (w->row_values[kRowCache].choice != 2) button_disable(&w->cache_set);
    }
  }
  // text_value makes a new record, so the state of the box is carried across it by hand, as with
  // the menu rows.
  uint32_t tips = w->tooltips_value.choice;
  w->tooltips_value = text_value(kPrefsTooltips, kTextTooltips);
  w->tooltips_value.choice = tips;
  control_init(&w->tooltips, &w->tooltips_value, window);
  attach(w, &w->tooltips.gadget);
  uint32_t close_text = w->first_run ? kTextContinue : kTextCloseId;
  w->close_value = text_value(kPrefsClose, close_text);
  button_exit_init(&w->close_button, &w->close_value, window);
  attach(w, &w->close_button.gadget);
  w->built = true;
}

void gadgets_release(PreferencesWindow* w) {
  // Makes a second call harmless: a rebuild first releases in its own message and then again
  // inside open_preferences, and closing may follow an earlier release.
  if (!w->built) return;
  view_close(&w->view);
  button_release(&w->data_sheet);
  button_release(&w->performance);
  button_release(&w->display);
  label_release(&w->version_label);
  if (w->first_run) label_release(&w->hint_label);
  for (int32_t r = 0; r < kRows; ++r) {
    if (!w->row_shown[r]) continue;
    label_release(&w->row_labels[r]);
    button_release(&w->rows[r]);
    if (r == kRowCache) button_release(&w->cache_set);
  }
  control_release(&w->tooltips);
  button_release(&w->close_button);
  // The gadget records stay inside the window's memory and are set up again by gadgets_build, so
  // the list and the focus must not keep pointing at released ones.
  w->window.gadgets = nullptr;
  w->window.focus_gadget = nullptr;
  w->built = false;
}

// The user configuration's values and the choices they select.
void config_read(PreferencesWindow* w) {
  // The choices are positions in the language and theme lists, so both lists, and the core modes
  // from texts_build, must exist before this runs. It fills row_values for the menus and the
  // choices record for later saves.
  char path[kPathSize];
  char theme[kThemeNameSize] = "";
  Tag languages[kUserLanguages + 1] = {};
  int32_t reminder = -1;
  uint32_t sizes[2] = {0, 0};
  std::unique_ptr<char[]> work(new char[4096]);
  PreferencesChoices& c = w->choices;
  c.cache_folder[0] = 0;
  int file = config_file_open(path, make_tag("DEFA"), make_tag("UCNF"));
  uint32_t flags = kNoConfigFlags;
  if (file >= 0) {
    flags = read_user_config(file, theme, languages, &reminder, c.cache_folder, &sizes[0], &sizes[1],
                             work.get());
    close(file);
  } else {
    // No configuration yet: every choice is its default, the cores included; only a user's
    // choice ever makes the program single-core.
    flags = (flags & ~kUserCoresMask) | (3u << kUserCoresShift);
  }
  w->config_flags = flags;
  // A configuration without a language is held as Tag(-1), the same value the handler uses for the
  // default entry, so the two can be compared directly.
  w->config_language = languages[0] ? languages[0] : Tag(-1);
  std::snprintf(w->config_theme, sizeof w->config_theme, "%s", theme);
  // Minus one stands for the default reminder throughout the window, whatever number the file held
  // beside the default flag.
  w->reminder = (flags & kUserReminderDefault) ? -1 : reminder;
  uint32_t* choice[kRows];
  for (int32_t r = 0; r < kRows; ++r) choice[r] = &w->row_values[r].choice;
  *choice[kRowLanguage] = 0;
  // A language or theme that is configured but not in the list leaves the choice at 0, the default
  // entry. config_language and config_theme still hold the configured value, which lets the
  // handler notice the difference.
  for (int32_t i = 0; i < w->language_count; ++i)
    if (languages[0] && w->languages[i].id == languages[0]) *choice[kRowLanguage] = uint32_t(i + 1);
  *choice[kRowTheme] = 0;
  for (int32_t i = 0; i < w->theme_count; ++i)
    if (theme[0] && std::strcmp(w->themes[i].file, theme) == 0) *choice[kRowTheme] = uint32_t(i + 1);
  *choice[kRowReminder] = (flags & kUserReminderDefault) ? 0 : preferences_reminder_index(reminder);
  *choice[kRowCache] = std::min((flags & kUserCacheMask) >> kUserCacheShift, 2u);
  // The raw value goes into the choices record while the menu gets the nearest entry. With no
  // configuration the value is 3, which selects all cores in the menu and is saved as 3 until the
  // user picks an entry.
  uint32_t cores = (flags & kUserCoresMask) >> kUserCoresShift;
  *choice[kRowCores] = uint32_t(std::max(0, preferences_core_index(cores, w->core_count, w->core_modes)));
  *choice[kRowPegbar] = (flags & kUserPegbarDefault) ? 0 : ((flags & kUserPegbarMask) >> kUserPegbarShift) + 1;
  *choice[kRowOrder] = (flags & kUserXsheetOrderDefault) ? 0 : (flags & kUserXsheetOrder) ? 2 : 1;
  w->tooltips_value.choice = gui_tips_option() ? 1 : 0;
  c.cores = cores;
  c.cores_on_off = false;
  c.fonts_off = !(flags & kUserFonts);
  c.cache_sizes[0] = sizes[0];
  c.cache_sizes[1] = sizes[1];
  // At opening the configured folder counts as the accepted one. If it is empty,
  // cache_defaults_fill puts its own folder in both places.
  std::strcpy(c.cache_folder_accepted, c.cache_folder);
  c.restart_handling = restart_answer;
}

// The choices record from the window's choices, ready for a save.
void choices_take(PreferencesWindow* w) {
  // Turns menu positions back into values: choice 0 is the default, and choice n is list entry n -
  // 1. The cores are left out on purpose of the menu, because only cores_choose may replace the
  // configured value.
  PreferencesChoices& c = w->choices;
  uint32_t language = w->row_values[kRowLanguage].choice;
  c.language = language ? w->languages[language - 1].id : 0;
  uint32_t theme = w->row_values[kRowTheme].choice;
  // Points into the theme list and not at a copy, so it is good only until the lists are freed.
  // save calls this function each time for that reason.
  c.theme = theme ? w->themes[theme - 1].file : nullptr;
  c.reminder = w->reminder;
  c.cache_mode = w->row_values[kRowCache].choice;
  c.pegbar = w->row_values[kRowPegbar].choice;
  c.xsheet_order = w->row_values[kRowOrder].choice;
  // Cleared before each save, so that what preferences_close reads afterwards belongs to the save
  // it has just made.
  c.gui_changed = false;
}

void save(PreferencesWindow* w, int flag) {
  choices_take(w);
  w->choices.restart_handling = restart_answer;
  preferences_save_user_config(&w->choices, flag);
  // Every save writes the theme of the menu's entry.
  std::snprintf(w->config_theme, sizeof w->config_theme, "%s", w->choices.theme ? w->choices.theme : "");
}

// Remembers the state at opening for preferences_close to compare with. It runs after
// cache_defaults_fill, so sizes and a folder filled in by the program do not count as changes made
// by the user.
void open_values_keep(PreferencesWindow* w) {
  for (int32_t r = 0; r < kRows; ++r) w->open_choices[r] = w->row_values[r].choice;
  w->open_reminder = w->reminder;
  w->open_sizes[0] = w->choices.cache_sizes[0];
  w->open_sizes[1] = w->choices.cache_sizes[1];
  std::strcpy(w->open_folder, w->choices.cache_folder);
}

// The two about pictures, 800 x 250 each and generated once: A, a calm gradient crossed by a
// light band, and B, the same scene for the other eye, shifted a few pixels to the right so that
// the stereo display modes show it with depth. Null when memory is short.
const uint32_t* about_source(int32_t shift) {
  auto* p = static_cast<uint32_t*>(std::malloc(size_t(kAboutWidth) * kAboutHeight * 4));
  if (!p) return p;
  for (uint32_t y = 0; y < uint32_t(kAboutHeight); ++y)
    for (uint32_t x = 0; x < uint32_t(kAboutWidth); ++x) {
      // For the shifted picture the first columns repeat column 0: with a shift of 6, pixel 10
      // takes the colour of source column 4, and pixels 0 to 6 that of column 0.
      uint32_t sx = uint32_t(std::max<int64_t>(0, int64_t(x) - shift));
      // Red runs from 40 at the left to 99 at the right (40 + 799 * 60 / 800), green from 60 at
      // the top to 139 at the bottom. The values stay below 256, so the packing needs no masks.
      uint32_t r = 40 + sx * 60 / kAboutWidth, g = 60 + y * 80 / kAboutHeight, b = 120;
      if (y > 150 && y < 160) r = g = b = 230;
      p[size_t(y) * kAboutWidth + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  return p;
}

// The picture is made at the first call and kept for the life of the program, shared by later
// windows. Callers must neither free nor change it. A failed allocation is kept too, as null, and
// is not tried again.
const uint32_t* about_picture_a() {
  static const uint32_t* picture = about_source(0);
  return picture;
}

const uint32_t* about_picture_b() {
  static const uint32_t* picture = about_source(6);
  return picture;
}

// One channel of four pixels averaged in linear light (squares of the stored values).
uint32_t light_average(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int shift) {
  auto sq = [shift](uint32_t v) {
    uint32_t x = (v >> shift) & 0xFF;
    return x * x;
  };
  // The 2 rounds the mean. Values 255, 255, 0, 0 give (130050 + 2) / 4 = 32513 and a root of 180,
  // where a plain average of the stored values would give a darker 127.
  uint32_t mean = (sq(a) + sq(b) + sq(c) + sq(d) + 2) / 4;
  uint32_t root = 0;
  while ((root + 1) * (root + 1) <= mean) ++root;
  return root << shift;
}

}  // namespace

// Scales a picture to any size, with a straight copy when the sizes agree. The output must hold
// width * height pixels and be separate from the source, which is read while the output is being
// written.
void about_picture_scale(const uint32_t* source, int32_t sw, int32_t sh, uint32_t* out,
                         int32_t width, int32_t height) {
  if (sw == width && sh == height) {
    std::memcpy(out, source, size_t(width) * size_t(height) * 4);
    return;
  }
  // Sampled at twice the size, then each 2 x 2 block averaged.
  auto at = [&](int64_t x2, int64_t y2) {
    // Coordinates are on a grid of twice the output size. From 800 to 400 pixels wide, output
    // pixel 10 reads grid columns 20 and 21, which are source columns 20 and 21. The 64-bit type
    // keeps the product from overflowing.
    int64_t sx = std::min<int64_t>(x2 * sw / (2 * int64_t(width)), sw - 1);
    int64_t sy = std::min<int64_t>(y2 * sh / (2 * int64_t(height)), sh - 1);
    return source[size_t(sy) * size_t(sw) + size_t(sx)];
  };
#pragma omp parallel for schedule(static)
  // Rows can be computed in parallel because each writes only its own part of the output and the
  // source is only read.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t a = at(2 * x, 2 * y), b = at(2 * x + 1, 2 * y), c = at(2 * x, 2 * y + 1),
               d = at(2 * x + 1, 2 * y + 1);
      // Alpha is averaged as it is stored, with rounding, while the three colour channels go
      // through the linear average.
      uint32_t alpha = (((a >> 24) + (b >> 24) + (c >> 24) + (d >> 24) + 2) / 4) << 24;
      out[size_t(y) * size_t(width) + size_t(x)] = alpha | light_average(a, b, c, d, 16) |
                                                   light_average(a, b, c, d, 8) |
                                                   light_average(a, b, c, d, 0);
    }
}

// Puts one about picture into a buffer; a missing one is the uniform picture of -1.
void about_picture_put(const uint32_t* source, uint32_t* out, int32_t width, int32_t height) {
  const size_t n = size_t(width) * size_t(height);
  if (source)
    std::memcpy(out, source, n * 4);
  else
    std::fill(out, out + n, 0xFFFFFFFFu);
}

// Makes the picture for one display mode from the two eyes' pictures. Modes 0, 2 and those above
// 13 show a alone, mode 1 shows b alone, and 3 to 13 combine both. It answers false only when the
// work buffers cannot be allocated, and out is then not written.
bool about_picture_combine(const uint32_t* a, const uint32_t* b, int32_t width, int32_t height,
                           uint8_t mode, uint32_t* out) {
  if (mode == 1 || mode == 0 || mode == 2 || mode > 13) {
    about_picture_put(mode == 1 ? b : a, out, width, height);
    return true;
  }
  const size_t n = size_t(width) * size_t(height);
  std::unique_ptr<uint32_t[]> first(new (std::nothrow) uint32_t[n]);
  std::unique_ptr<uint32_t[]> buffer(new (std::nothrow) uint32_t[n]);
  if (!first || !buffer) return false;
  // The order of the two pictures matters to the conversion: modes 11 and 12 start with a, the
  // other combined modes with b.
  const bool a_first = mode == 11 || mode == 12;
  about_picture_put(a_first ? a : b, first.get(), width, height);
  about_picture_put(a_first ? b : a, out, width, height);
  // The conversion works on run-coded pictures (a raw picture of visible pixels is one), and
  // leaves the combined picture in the second.
  compress_runs(first.get(), width, height);
  compress_runs(out, width, height);
  // The two calls belong together: the same work buffer goes through both, and the flag marks the
  // second. Swapping them, or dropping the buffer between them, would break the pair.
  field_convert(first.get(), buffer.get(), width, height, mode);
  field_convert(out, buffer.get(), width, height, mode | kFieldSecondCall);
  expand_runs(out, width, height);
  return true;
}

namespace {

// Shows the about picture of the window's display mode in the view, scaled to its size.
void about_draw(PreferencesWindow* w) {
  uint32_t* pixels = view_picture_at_size(&w->view, &w->about);
  // Without a pixel buffer there is nothing to draw into, so the view is left as it is.
  if (!pixels) return;
  const size_t n = size_t(kAboutWidth) * kAboutHeight;
  std::unique_ptr<uint32_t[]> picture(new (std::nothrow) uint32_t[n]);
  // Combining is done at the full 800 x 250 and scaling after it. If either the allocation or the
  // combination fails, the view is filled with plain white.
  if (picture && about_picture_combine(about_picture_a(), about_picture_b(), kAboutWidth,
                                       kAboutHeight, w->display_mode, picture.get()))
    about_picture_scale(picture.get(), kAboutWidth, kAboutHeight, pixels, w->about.width, w->about.height);
  else
    std::fill(pixels, pixels + size_t(w->about.width) * size_t(w->about.height), 0xFFFFFFFFu);
  view_picture_attach(&w->view, &w->about);
  view_picture_render(&w->view);
}

// The performance test's first phase: a run-coded pattern drawn into the view each pass.
void performance_frame(PreferencesWindow* w) {
  uint32_t* pixels = w->about.pixels;
  if (!pixels || !(w->view.device.flags & kFbOpen)) return;
  // The pass number moves the starting colour, so that successive passes differ. The sum may wrap
  // or disturb the top byte, which is why full alpha is set again when pixels are written.
  uint32_t colour = 0xFF000000u + uint32_t(w->frames[0]) * 0xFE0305u;
  for (int32_t y = 0; y < w->about.height; ++y) {
    uint32_t* row = pixels + size_t(y) * size_t(w->about.width);
    int32_t x = 0, run = 1;
    while (x < w->about.width) {
      for (int32_t i = 0; i < run && x < w->about.width; ++i) row[x++] = colour | 0xFF000000u;
      colour += 0xFE0305u;
      // Run lengths go 1, 2, up to 16 and then start at 1 again. Each row begins with a run of 1,
      // while the colour carries on from the row above.
      run = run % 16 + 1;
    }
  }
  view_picture_render(&w->view);
}

// Ends the test and shows its result. The state goes back to 0 first, so even when memory is short
// the test counts as over and a new one can be started.
void performance_end(PreferencesWindow* w) {
  timer_stop(&w->test_timer);
  w->test_state = 0;
  MessageRequest* q = message_request_new();
  if (!q) return;
  struct Values {
    FormatItem items[5];
    char mode[32];
  };
  auto* v = static_cast<Values*>(std::calloc(1, sizeof(Values)));
  if (!v) {
    // There is no data to hand back at this point, so the completion that does nothing is set
    // before the request is closed.
    q->completion = message_no_reply;
    message_window_close(q, 0);
    return;
  }
  std::snprintf(v->mode, sizeof v->mode, "%s", "X11");
  v->items[0] = format_text(v->mode);
  v->items[1] = format_int(w->view.device.head.width);
  v->items[2] = format_int(w->view.device.head.height);
  // The divisors are the lengths of the phases and must change together with kPerformanceSeconds.
  // 240 passes in the first phase give 60 a second, 240 in the second give 120.
  v->items[3] = format_int(w->frames[0] / 4);
  v->items[4] = format_int(w->frames[1] / 2, true);
  q->text_id = kPerformanceText;
  q->flags = MESSAGE_ICON_INFORMATION;
  q->data = v;
  // The items point at text inside the same block, so the block must outlive the message. It is
  // released through message_data_free and not here.
  q->arguments = v->items;
  q->completion = message_data_free;
  // Linking the request to the window lets preferences_close take down messages that are still
  // open.
  message_list_link(q, &w->messages);
  if (message_open(q, 0) != STATUS_OK) message_window_close(q, 0);
  // Asks for another idle pass, in which the about picture replaces the last test pattern.
  window_add_polled(&w->window);
}

// Collects three folders and the user letters in one block that belongs to the message. Until a
// request exists the block is freed here; afterwards the completion takes care of it.
void data_sheet_show(PreferencesWindow* w) {
  struct Values {
    FormatItem items[4];
    char texts[4][256];
  };
  auto* v = static_cast<Values*>(std::calloc(1, sizeof(Values)));
  if (!v) return;
  const Tag tags[3] = {make_tag("PROG"), make_tag("BASE"), make_tag("TEMP")};
  for (int i = 0; i < 3; ++i) {
    char raw[kPathSize] = "-";
    // The TEMP folder is looked up only when the second size in effect is not 0. Otherwise its
    // line shows a dash.
    if (i < 2 || graphics_options().sizes_in_effect[1] != 0) tag_dir_get(raw, tags[i]);
    if (text_unescape(raw, v->texts[i], 256, nullptr) != STATUS_OK)
      std::snprintf(v->texts[i], 256, "%s", raw);
  }
  uint32_t user = station_user_number();
  if (user) {
    // Splits the number, counted from 0, into two groups of four bits and writes each as a letter
    // from A to P. User 1 becomes AA, user 17 becomes BA and user 18 becomes BB.
    v->texts[3][0] = char('A' + (((user - 1) >> 4) & 15));
    v->texts[3][1] = char('A' + ((user - 1) & 15));
    v->texts[3][2] = 0;
  } else {
    std::strcpy(v->texts[3], "-");
  }
  for (int i = 0; i < 4; ++i) v->items[i] = format_text(v->texts[i], i == 3);
  MessageRequest* q = message_request_new();
  if (!q) {
    std::free(v);
    return;
  }
  q->text_id = kDataSheetText;
  q->title_id = kDataSheetTitle;
  q->flags = MESSAGE_ICON_INFORMATION;
  q->data = v;
  q->arguments = v->items;
  q->completion = message_data_free;
  message_list_link(q, &w->messages);
  if (message_open(q, 0) != STATUS_OK) message_window_close(q, 0);
}

void cores_choose(PreferencesWindow* w) {
  // The index is limited to the list, and an empty list gives mode 3, the value used when there is
  // no configuration.
  uint32_t index = std::min(w->row_values[kRowCores].choice, uint32_t(std::max(w->core_count - 1, 0)));
  int32_t mode = w->core_count ? w->core_modes[index] : 3;
  openmp_cores_log(mode);
  w->choices.cores = uint32_t(mode);
  save(w, 1);
}

}  // namespace

// Writes the modes the cores menu offers and returns their number; modes needs room for three. One
// thread gives none, two give {0, 2}, three or more give {0, 1, 2}. Half of two threads is a
// single one, which mode 0 already covers.
int32_t preferences_core_modes(int32_t threads, int32_t* modes) {
  if (threads < 2) return 0;
  int32_t n = 0;
  modes[n++] = 0;
  if (threads > 2) modes[n++] = 1;
  modes[n++] = 2;
  return n;
}

// Finds the menu entry for a configured mode, with values above 2 taken as 2. On two threads the
// list is {0, 2}, so mode 2 gives index 1, and mode 1, which is not listed, gives index 1 as well.
// An empty list gives -1, which config_read turns into 0.
int32_t preferences_core_index(uint32_t mode, int32_t count, const int32_t* modes) {
  if (count == 0) return -1;
  if (mode > 2) mode = 2;
  for (int32_t i = 0; i < count; ++i)
    if (uint32_t(modes[i]) == mode) return i;
  return count - 1;  // half the cores without a half entry: all of them
}

// Maps minutes to the nearest offered entry. The handler's values 0, 5, 10, 20 and 30 come back as
// 1 to 5, and a configured 12 shows as entry 3, the ten minutes. Entry 0, the default, is chosen
// by the caller from its flag.
uint32_t preferences_reminder_index(int32_t minutes) {
  if (minutes <= 0) return 1;
  if (minutes <= 7) return 2;
  if (minutes <= 14) return 3;
  if (minutes <= 24) return 4;
  return 5;
}

// Fills in what the user has not set when the third cache choice is active, and does nothing for
// the others. Numbers and folders that are already there are kept, so it may be called repeatedly.
void cache_defaults_fill(PreferencesWindow* w) {
  if (w->row_values[kRowCache].choice != 2) return;
  PreferencesChoices& c = w->choices;
  uint32_t gui_sizes[2] = {0, 0};
  cache_settings(nullptr, gui_sizes, 0, 0);
  for (int i = 0; i < 2; ++i) {
    if (c.cache_sizes[i] & kCacheSizeNumber) continue;
    uint32_t v = gui_sizes[i];
    // Picks the unit by size, rounding down: 0x800000 becomes 8 with the mega mark, 8192 becomes 8
    // with the kilo mark, and 4096 or less stays a plain number. Exactly 0x400000 is still written
    // as 4096 kilo.
    if (v == 0) c.cache_sizes[i] = (i == 0 ? 500 : 50) | kCacheSizeKilo;
    else if (v > 0x400000) c.cache_sizes[i] = (v >> 20) | kCacheSizeMega;
    else if (v > 4096) c.cache_sizes[i] = (v >> 10) | kCacheSizeKilo;
    else c.cache_sizes[i] = v;
  }
  if (!c.cache_folder[0]) {
    if (graphics_options().cache_flags & 0x04) tag_dir_get(c.cache_folder, make_tag("TEMP"));
    else tagged_file_path(c.cache_folder, make_tag("TEMP"), make_tag("TEMP"));
    w->flags |= kPrefsCacheFolderOwn;
    // The folder filled in is the one in effect: a refused folder typed later gives way to it.
    if (!c.cache_folder_accepted[0]) std::strcpy(c.cache_folder_accepted, c.cache_folder);
  }
}

// Frees the lists and clears the pointers and counts, because languages_build and themes_build
// append at the current count. theme_texts lies in the language_texts block and is only cleared.
// The menus must be released first, since their values point into these arrays.
void preferences_lists_free(PreferencesWindow* w) {
  std::free(w->languages);
  std::free(w->themes);
  std::free(w->language_texts);
  w->languages = nullptr;
  w->themes = nullptr;
  w->language_texts = nullptr;
  w->theme_texts = nullptr;
  w->language_count = w->theme_count = 0;
}

void preferences_layout(PreferencesWindow* w) {
  // Resize messages may arrive before the controls exist or between the two steps of a rebuild.
  if (!w->built) return;
  const int32_t W = w->window.width, H = w->window.height, m = kMargin;
  auto hgt = [](const GadgetRecord& g) { return std::max(g.box.min_height, 12); };
  // Places the controls from the bottom edge upwards, with bottom as the lowest free line. The
  // close button comes first and is placed without a test; the parts after it are hidden when they
  // do not fit, and the view takes what remains.
  int32_t rh = std::max(hgt(w->close_button.gadget), hgt(w->data_sheet.gadget));
  int32_t bottom = H - m;
  // A part is placed only if at least 20 pixels stay free above it for the view, besides the
  // margin.
  auto fits = [&](int32_t height) { return bottom - height >= m + 20; };
  auto hide = [](GadgetRecord& g) { g.box.rect = {0, 0, 0, 0}; };
  // The close button row.
  int32_t cw = w->close_button.gadget.box.min_width + 4 * m;
  w->close_button.gadget.box.rect = {(W - cw) / 2, bottom - rh, (W + cw) / 2, bottom};
  bottom -= rh + m;
  if (fits(rh)) {
    w->version_label.gadget.box.rect = {m, bottom - rh, W - m, bottom};
    bottom -= rh + m;
  } else {
    hide(w->version_label.gadget);
  }
  if (w->first_run) {
    if (fits(rh)) {
      w->hint_label.gadget.box.rect = {m, bottom - rh, W - m, bottom};
      bottom -= rh + m;
    } else {
      hide(w->hint_label.gadget);
    }
  }
  ButtonGadget* three[3] = {&w->data_sheet, &w->performance, &w->display};
  if (fits(rh)) {
    // Three equal widths with four margins: a width of 500 gives (500 - 16) / 3 = 161, with the
    // buttons starting at 4, 169 and 334.
    int32_t bw = (W - 4 * m) / 3;
    for (int i = 0; i < 3; ++i)
      three[i]->gadget.box.rect = {m + i * (bw + m), bottom - rh, m + i * (bw + m) + bw, bottom};
    bottom -= rh + m;
  } else {
    for (ButtonGadget* b : three) hide(b->gadget);
  }
  // The settings grid: label and choice pairs, two columns when they fit side by side.
  int32_t label_width = 0, choice_width = 0;
  for (int32_t r = 0; r < kRows; ++r) {
    if (!w->row_shown[r]) continue;
    label_width = std::max(label_width, w->row_labels[r].gadget.box.min_width);
    choice_width = std::max(choice_width, w->rows[r].gadget.box.min_width + 4 * m);
  }
  choice_width = std::max(choice_width, w->cache_set.gadget.box.min_width + 4 * m);
  int32_t cell = label_width + choice_width + 3 * m;
  // Two columns need twice the cell width and the outer margins; otherwise the grid is a single
  // column.
  int32_t columns = W >= 2 * cell + 2 * m ? 2 : 1;
  int32_t entries = 1;  // the tooltips box
  for (int32_t r = 0; r < kRows; ++r) entries += w->row_shown[r] ? 1 : 0;
  entries += 1;  // the cache "Set..." button has a cell of its own
  // Rounds up. With all 7 rows, the tooltips box and the cache button there are 9 entries, so 5
  // lines in two columns or 9 in one.
  int32_t lines = (entries + columns - 1) / columns;
  int32_t grid = lines * (rh + m);
  // The grid is shown whole or not at all, so the rows cannot be partly cut off in a low window.
  bool grid_shown = fits(grid);
  int32_t top = bottom - grid;
  int32_t index = 0;
  auto cell_rect = [&](int32_t i, int32_t* x, int32_t* y) {
    *x = m + (i % columns) * (cell + m);
    *y = top + (i / columns) * (rh + m);
  };
  for (int32_t r = 0; r < kRows; ++r) {
    if (!w->row_shown[r]) continue;
    int32_t x, y;
    cell_rect(index++, &x, &y);
    if (grid_shown) {
      w->row_labels[r].gadget.box.rect = {x, y, x + label_width, y + rh};
      w->rows[r].gadget.box.rect = {x + label_width + m, y, x + cell - m, y + rh};
    } else {
      hide(w->row_labels[r].gadget);
      hide(w->rows[r].gadget);
    }
    if (r == kRowCache) {
      // The cache button takes the cell right after its menu, under the choice column. The index
      // moves on for hidden cells as well, which keeps it in step with the count in entries.
      cell_rect(index++, &x, &y);
      if (grid_shown) w->cache_set.gadget.box.rect = {x + label_width + m, y, x + cell - m, y + rh};
      else hide(w->cache_set.gadget);
    }
  }
  int32_t x, y;
  cell_rect(index, &x, &y);
  if (grid_shown) w->tooltips.gadget.box.rect = {x + label_width + m, y, x + cell - m, y + rh};
  else hide(w->tooltips.gadget);
  // preferences_close reads this: when the settings were not visible in the last layout, closing
  // neither saves them nor asks about a restart.
  w->settings_shown = grid_shown;
  if (grid_shown) bottom = top - m;
  // The height is kept at one pixel or more even when the window is too low for its contents.
  w->view.gadget.box.rect = {m, m, W - m, std::max(m + 1, bottom)};
  w->view.gadget.flags |= kViewShown;
  view_framebuffer(&w->view);
  window_add_polled(&w->window);
  for (ButtonGadget* b : three) button_update(b);
  label_update(&w->version_label);
  if (w->first_run) label_update(&w->hint_label);
  for (int32_t r = 0; r < kRows; ++r) {
    if (!w->row_shown[r]) continue;
    label_update(&w->row_labels[r]);
    button_update(&w->rows[r]);
  }
  if (w->row_shown[kRowCache]) button_update(&w->cache_set);
  control_update(&w->tooltips);
  button_update(&w->close_button);
  dialog_redraw(&w->window);
}

// Opens the window, or with rebuild set renews the lists, texts and controls of the one that
// completion refers to. A rebuild keeps the window and its choices and does not read the
// configuration again. Null is returned when memory or the window cannot be had, or when there is
// nothing to rebuild.
PreferencesWindow* open_preferences(PreferencesCompletion* completion, int first_run, int rebuild) {
  if (rebuild) {
    PreferencesWindow* w = completion ? completion->window : nullptr;
    if (!w) return nullptr;
    // The order matters: controls before the lists they point into, then lists, texts and controls
    // again.
    gadgets_release(w);
    preferences_lists_free(w);
    languages_build(w);
    themes_build(w);
    texts_build(w);
    gadgets_build(w);
    // The texts were read again: the title points into the new ones.
    w->window.title = message_text_or_empty(kTitle);
    x11_window_title_set(&w->window);
    preferences_layout(w);
    window_add_polled(&w->window);
    return w;
  }
  auto* w = static_cast<PreferencesWindow*>(std::calloc(1, sizeof(PreferencesWindow)));
  if (!w) {
    if (completion) completion->window = nullptr;
    return nullptr;
  }
  w->completion = completion;
  w->first_run = first_run != 0;
  DisplayGeometry g{};
  display_geometry_get(&g);
  w->display_mode = global_display_mode();
  int32_t limit = 0;
  // The limit is 624 pixels and applies only when there is a default owner window.
  if (window_default_owner_get()) limit = (3 * 16 + 30) * 8;
  int32_t height = g.height * 4 / 5, width = g.width / 4 + 360;
  // Aims at a 3 : 2 shape. On 1920 x 1080 the width is 840 and the height starts at 864; 840 * 2 /
  // 3 = 560 fits, so the height becomes the larger of 560 and 540. A width too large for the
  // height is reduced instead.
  if (width * 2 / 3 > height) width = height * 3 / 2;
  else height = std::max(width * 2 / 3, g.height / 2);
  width = std::min(width, g.width);
  height = std::min(height, g.height);
  if (limit) height = std::min(height, limit);
  window_init(&w->window);
  w->window.style = THEME_LOOK_DIALOG;
  w->window.handler = preferences_handler;
  w->window.flags |= WINDOW_SIZE_MESSAGES;
  w->window.title = message_text_or_empty(kTitle);
  w->window.width = width;
  w->window.height = height;
  // Centred across the screen, and with a third of the free height above it.
  w->window.x = (g.width - width) / 2;
  w->window.y = (g.height - height) / 3;
  window_add_polled(&w->window);
  if (window_open(&w->window) != STATUS_OK) {
    window_remove(&w->window);
    std::free(w);
    if (completion) completion->window = nullptr;
    return nullptr;
  }
  // Each step uses the one before: texts point into the lists, the configuration is turned into
  // list positions, the cache defaults depend on the cache choice, the opening values are kept
  // after that, and the controls take their choices last.
  languages_build(w);
  themes_build(w);
  texts_build(w);
  config_read(w);
  cache_defaults_fill(w);
  open_values_keep(w);
  gadgets_build(w);
  preferences_layout(w);
  // The owner sees the window only when it is complete. The failure paths above set null instead.
  if (completion) completion->window = w;
  return w;
}

void restart_answer(MessageRequest* question, int32_t answer) {
  // The question's data is the completion record of the window that asked it (the main
  // window's); a question asked without one belongs to the preferences opened on their own.
  auto* completion = question->data ? static_cast<PreferencesCompletion*>(question->data)
                                    : preferences_completion();
  // Answer 1 agrees to the restart. With a window open, the flag makes preferences_close skip its
  // own restart question and report 0 once the window is gone; without one, 0 is reported at once.
  // Other answers report 1 and leave the window open.
  if (answer == 1) {
    if (completion->window) {
      completion->window->flags |= kPrefsRestart;
      preferences_close(completion->window, 0);
    } else if (completion->done) {
      completion->done(completion, 0);
    }
  } else if (completion->done) {
    completion->done(completion, 1);
  }
}

// Follows a change of the global display mode. Modes 10 to 12 form one class, 13 another and the
// rest a third. Going from 3 to 7 only asks for a redraw, while going from 3 to 11 lays the window
// out again, which also renews the framebuffer.
void preferences_mode_update(PreferencesWindow* w) {
  if (!w || !(w->window.flags & WINDOW_OPEN)) return;
  uint8_t mode = global_display_mode();
  if (mode == w->display_mode) return;
  auto class_of = [](uint8_t m) { return (m >= 10 && m <= 12) ? 0 : m == 13 ? 1 : 2; };
  bool same = class_of(mode) == class_of(w->display_mode);
  w->display_mode = mode;
  if (same) window_add_polled(&w->window);
  else preferences_layout(w);
}

int preferences_handler(MessageRecord* m) {
  // The cast relies on the target address being that of the whole PreferencesWindow. Cases that
  // close the window must return at once, because w has been freed by then.
  auto* w = reinterpret_cast<PreferencesWindow*>(m->target);
  switch (m->code) {
    case MSG_KEY:
      if (dialog_close_key(m, &w->close_armed)) {
        w->flags |= kPrefsClosedByUser;
        preferences_close(w, 0);
      }
      return 0;
    case MESSAGE_RESIZED:
      preferences_layout(w);
      return 0;
    case MSG_IDLE:
      // Idle time drives the drawing. During a test each idle message is one counted pass, first
      // of new patterns and then of plain refreshes; otherwise the about picture is drawn once and
      // the window is entered again through window_add.
      if (w->test_state == 1) {
        performance_frame(w);
        ++w->frames[0];
      } else if (w->test_state == 2) {
        view_refresh(&w->view);
        ++w->frames[1];
      } else {
        about_draw(w);
        window_add(&w->window);
      }
      return 0;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      // The timer's first notice ends the four seconds of phase 1, the next the two of phase 2.
      if (w->test_state == 1) {
        w->test_state = 2;
        // The running timer is given the length of the second phase here, without being started
        // again.
        w->test_timer.countdown = kPerformanceSeconds[1];
      } else if (w->test_state == 2) {
        performance_end(w);
      }
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      preferences_close(w, 0);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes as two messages. The one with this bit only releases the controls; the one
      // without it builds everything again from the renewed texts.
      if (m->flags & 0x10000) {
        gadgets_release(w);
      } else {
        open_preferences(w->completion, w->first_run, 1);
        window_add_polled(&w->window);
      }
      return 0;
    case MSG_CHANGED: {
      uint32_t id;
      std::memcpy(&id, m->payload, sizeof id);
      switch (id) {
        case kPrefsDataSheet:
          data_sheet_show(w);
          return 0;
        case kPrefsPerformance:
          // A click during a running test is ignored, so that the timer and the counters are not
          // reset in the middle.
          if (w->test_state) return 0;
          w->test_state = 1;
          w->frames[0] = w->frames[1] = 0;
          timer_init(&w->test_timer, &w->window, nullptr, 256);
          w->test_timer.countdown = kPerformanceSeconds[0];
          timer_start(&w->test_timer);
          window_add_polled(&w->window);
          return 0;
        case kPrefsDisplay:
          display_settings_close_if_open(w->display_settings);
          display_settings_open(nullptr, &w->window, &w->display_settings, nullptr, 0, 0);
          return 0;
        case kPrefsLanguage:
        case kPrefsTheme:
          if (id == kPrefsLanguage) {
            const uint32_t language = w->row_values[kRowLanguage].choice;
            const Tag chosen = language ? w->languages[language - 1].id : Tag(-1);
            // Compares with the configured value and not with the earlier menu position, so
            // choosing the default still saves when the configured language is missing from the
            // list, and choosing the same value does nothing.
            if (chosen == w->config_language) return 0;
            w->config_language = chosen;
          } else {
            const uint32_t theme = w->row_values[kRowTheme].choice;
            if (std::strcmp(theme ? w->themes[theme - 1].file : "", w->config_theme) == 0) return 0;
          }
          save(w, 1);
          // The change is already saved, so it becomes the new reference. Otherwise closing would
          // take it for an unsaved change and save again.
          w->open_choices[kRowLanguage] = w->row_values[kRowLanguage].choice;
          w->open_choices[kRowTheme] = w->row_values[kRowTheme].choice;
          engine_rebuild(1);
          return 0;
        case kPrefsReminder: {
          // The reverse of preferences_reminder_index, with -1 for the default entry. The value is
          // only kept here and reaches the file at the next save, at the latest when the window
          // closes with its settings shown.
          static const int32_t kMinutes[6] = {-1, 0, 5, 10, 20, 30};
          w->reminder = kMinutes[std::min(w->row_values[kRowReminder].choice, 5u)];
          return 0;
        }
        case kPrefsClose:
          w->flags |= kPrefsClosedByUser;
          preferences_close(w, 0);
          return 0;
        case kPrefsCache:
          if (w->row_values[kRowCache].choice == 2) w->cache_set.gadget.flags |= GADGET_ACTIVE;
          else button_disable(&w->cache_set);
          button_update(&w->cache_set);
          // Has to come before the save, so that a first switch to the third choice writes usable
          // sizes and a folder.
          cache_defaults_fill(w);
          save(w, 1);
          engine_rebuild(1);
          return 0;
        case kPrefsCacheSet:
          if (w->row_values[kRowCache].choice != 2) return 0;
          cache_dialog_close(&w->cache, 0);
          cache_dialog_open(w, 0);
          return 0;
        case kPrefsCores:
          cores_choose(w);
          return 0;
        case kPrefsPegbar:
          save(w, 1);
          return 0;
        case kPrefsOrder:
          save(w, 1);
          return 0;
        case kPrefsTooltips:
          // The input task holds the tips switch; the window layout file keeps it over runs.
          gui_tips_option_set(w->tooltips_value.choice != 0);
          return 0;
        default:
          return 0;
      }
    }
    default:
      return window_default_handler(m);
  }
}

void preferences_close(PreferencesWindow* w, int32_t flag) {
  if (!w) return;
  // With -1 only the controls are released. The window, its lists and its choices stay, so a later
  // rebuild can continue from them.
  if (flag == -1) {
    gadgets_release(w);
    return;
  }
  cache_dialog_close(&w->cache, 0);
  if (w->settings_shown) {
    uint32_t file_cache = (w->config_flags & kUserCacheMask) >> kUserCacheShift;
    // Collects the changes that are saved with flag 0: language, theme, cache choice, sizes or
    // folder, and a reminder put back to its default. A reminder that merely changed its minutes
    // is saved with flag 1. The cache is compared with the flags read at opening.
    bool big = w->row_values[kRowLanguage].choice != w->open_choices[kRowLanguage] ||
               w->row_values[kRowTheme].choice != w->open_choices[kRowTheme] ||
               w->row_values[kRowCache].choice != file_cache ||
               w->choices.cache_sizes[0] != w->open_sizes[0] ||
               w->choices.cache_sizes[1] != w->open_sizes[1] ||
               std::strcmp(w->choices.cache_folder, w->open_folder) != 0 ||
               (w->open_reminder >= 0 && w->reminder < 0);
    if (big) {
      save(w, 0);
    } else if (w->reminder != w->open_reminder) {
      save(w, 1);
    }
    // A cache folder that is not yet the one in use takes effect at the next start: the
    // question offers it, also after a change of the cache choice itself, unless the save has
    // asked its own restart question. Its answer goes to the record the window was opened for.
    uint32_t sizes[2];
    uint8_t cache = cache_settings(nullptr, sizes, 1, 0);
    if ((cache & 0x01) && !(cache & 0x80) && (!(cache & 0x04) || (cache & 0x08)) &&
        !(w->flags & kPrefsRestart) && w->completion && !(big && w->choices.gui_changed))
      message_show_restart(restart_answer, kCacheRestartText, w->completion);
  }
  display_settings_close_if_open(w->display_settings);
  if (w->test_state) timer_stop(&w->test_timer);
  // Each request is unlinked before it is closed. This moves the list head on, and no request is
  // left linked to a window that is about to be freed.
  while (w->messages) {
    MessageRequest* q = w->messages;
    message_list_unlink(q);
    message_window_close(q, 0);
  }
  // Controls go before the lists and texts they use, and the window leaves the window list before
  // its memory is freed.
  gadgets_release(w);
  view_picture_free(&w->about);
  preferences_lists_free(w);
  window_remove(&w->window);
  // The two things needed after the free are copied out first. The record's window is cleared
  // before done is called, so the callback finds no window and may open a new one.
  PreferencesCompletion* completion = w->completion;
  bool restart = (w->flags & kPrefsRestart) != 0;
  std::free(w);
  if (completion) {
    completion->window = nullptr;
    if (restart && completion->done) completion->done(completion, 0);
  }
}

void preferences_close_if_open(PreferencesWindow* w, int32_t flag) {
  // The flags are read through w, so the pointer must be null or refer to a window that still
  // exists. Completion records meet this because closing sets their window to null.
  if (w && (w->window.flags & WINDOW_OPEN)) preferences_close(w, flag);
}

// Shows help for an id in up to three steps: the manual, then the text for the id as a message,
// then a notice that help is missing, with a bell. The alt_menu2 action skips the manual, and
// alt_menu1 opens it in mode 1 instead of 0.
void help_show(uint32_t help_id, uint32_t input_flags, WindowRecord* owner) {
  uint32_t action = keymap_lookup_buttons(input_flags, 0);
  if (action != action_by_name("alt_menu2")) {
    int32_t mode = action == action_by_name("alt_menu1") ? 1 : 0;
    // A manual that cannot be opened is not an error here: control falls through to the message
    // text.
    if (open_manual(nullptr, owner, help_id, mode, 0) == STATUS_OK) return;
  }
  const char* text = gui_text_by_id(help_id, nullptr);
  if (text) {
    MessageRequest* q = message_request_new();
    if (!q) return;
    q->text_id = help_id;
    q->message_text = text;
    q->flags = 0x20100000;
    q->parent = owner;
    if (message_open(q, 0) != STATUS_OK) {
      // The request was never shown, so it gets the completion that does nothing before it is
      // closed.
      q->completion = message_no_reply;
      message_window_close(q, 0);
    }
    return;
  }
  MessageRequest* q = message_request_new();
  if (!q) return;
  q->text_id = kHelpMissing;
  q->flags = 0x300000;
  if (message_open(q, 0) != STATUS_OK) {
    q->completion = message_no_reply;
    message_window_close(q, 0);
  }
  display_bell();
}

// Gives the one record used when the preferences are opened on their own. It starts out zeroed,
// with no window and no callback, and restart_answer falls back to it for questions that carry no
// record.
PreferencesCompletion* preferences_completion() {
  static PreferencesCompletion completion{};
  return &completion;
}

Status preferences_window_open() {
  PreferencesCompletion* completion = preferences_completion();
  // A window that is already open is closed first, which also saves its changes. Both windows use
  // the same record, and closing clears its window field before the new one is entered.
  preferences_close_if_open(completion->window, 0);
  return open_preferences(completion, restart_mode() == 2, 0) ? STATUS_OK : STATUS_DENIED;
}
