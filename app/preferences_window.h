// The preferences and about window: the about picture with the version line, the data sheet,
// performance test and display settings buttons, and the user's settings (language, GUI theme,
// save reminder, picture cache with its cache dialog, processor cores, pegbar, x-sheet order,
// tooltips). Most choices are written to the user configuration at once; language and theme
// changes rebuild every window. Its owner learns through a completion record when it closes,
// with 0 when the program is to restart. Also the context help that many windows call.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "files/preferences_config.h"
#include "foundation/file_request.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/framebuffer_view.h"
#include "gui/label.h"
#include "gui/text_input.h"
#include "gui/timer.h"
#include "windows/display_settings_window.h"

struct PreferencesWindow;
struct PreferencesCompletion;
struct MessageRequest;

// Called when the window closes (0: restart the program) and with the restart question's
// answers.
using PreferencesDone = void (*)(PreferencesCompletion* completion, int32_t answer);

struct PreferencesCompletion {
  PreferencesDone done;
  PreferencesWindow* window;  // the open window, or none
  void* data;
};

// Gadget values.
enum PreferencesGadget : uint32_t {
  kPrefsDataSheet = 5,
  kPrefsPerformance = 6,
  kPrefsDisplay = 7,
  kPrefsLanguage = 8,
  kPrefsTheme = 9,
  kPrefsReminder = 10,
  kPrefsClose = 11,
  kPrefsHint = 12,
  kPrefsCache = 15,
  kPrefsCacheSet = 16,
  kPrefsCores = 17,
  kPrefsPegbar = 18,
  kPrefsOrder = 19,
  kPrefsTooltips = 20,
};

// Window flags.
constexpr uint32_t kPrefsRestart = 0x1;
constexpr uint32_t kPrefsClosedByUser = 0x2;
constexpr uint32_t kPrefsCachePathEdited = 0x4;
constexpr uint32_t kPrefsCacheFolderOwn = 0x8;

// The choice rows of the settings grid, in building order.
enum PreferencesRow : int32_t {
  kRowLanguage, kRowTheme, kRowReminder, kRowCache, kRowCores, kRowPegbar, kRowOrder, kRows
};

struct LanguageEntry {
  Tag id;
  char name[64];
};
struct ThemeEntry {
  char name[256];  // display name
  char file[256];  // file name
};

struct CacheDialog {
  WindowRecord window;
  PreferencesWindow* owner;
  bool built, open;
  bool path_refused;  // the path was refused: the path field takes the keys when the dialog is active again
  LabelGadget path_label, limit_labels[2];
  GadgetValue path_label_value, limit_label_values[2];
  InputGadget path_input, limit_inputs[2];
  TextValue path_value;
  NumberValue limit_values[2];
  char path_text[256];
  ButtonGadget browse, units[2], set_button, cancel_button;
  GadgetValue browse_value, unit_values[2], set_value, cancel_value;
  const char* unit_texts[2][4];
  FileRequest folder_request;
};

struct PreferencesWindow {
  WindowRecord window;  // first: the engine's window is the record
  PreferencesCompletion* completion;
  bool first_run;
  bool built;
  bool close_armed;
  bool settings_shown;
  uint8_t display_mode;
  uint32_t flags;
  FramebufferView view;
  ViewPicture about;  // the about picture at the view's size
  ButtonGadget data_sheet, performance, display;
  GadgetValue data_sheet_value, performance_value, display_value;
  LabelGadget version_label, hint_label;
  GadgetValue version_value, hint_value;
  char version_text[96];
  LabelGadget row_labels[kRows];
  GadgetValue row_label_values[kRows];
  ButtonGadget rows[kRows];
  GadgetValue row_values[kRows];
  bool row_shown[kRows];
  ButtonGadget cache_set;
  GadgetValue cache_set_value;
  CheckBoxGadget tooltips;
  GadgetValue tooltips_value;
  ButtonGadget close_button;
  GadgetValue close_value;
  // The choice lists: languages and themes after "Default (gcnf)", the fixed ones.
  LanguageEntry* languages;
  int32_t language_count;
  ThemeEntry* themes;
  int32_t theme_count;
  const char** language_texts;
  const char** theme_texts;
  const char* reminder_texts[7];
  const char* cache_texts[4];
  const char* core_texts[4];
  const char* pegbar_texts[5];
  const char* order_texts[4];
  char core_buffer[80];
  int32_t core_modes[3];  // the cores mode of each cores entry
  int32_t core_count;
  // The values read and the values at opening.
  uint32_t config_flags;
  Tag config_language;  // the user configuration's first language, -1 for the default
  char config_theme[kThemeNameSize];  // the user configuration's theme file, "" for the default
  int32_t reminder;
  uint32_t open_choices[kRows];
  int32_t open_reminder;
  uint32_t open_sizes[2];
  char open_folder[256];
  PreferencesChoices choices;
  // Performance test.
  int32_t test_state;
  int32_t frames[2];
  TimerRecord test_timer;
  MessageRequest* messages;  // message windows opened by the window
  DisplaySettingsWindow* display_settings;
  CacheDialog cache;
};

PreferencesWindow* open_preferences(PreferencesCompletion* completion, int first_run, int rebuild);
void preferences_close(PreferencesWindow* window, int32_t flag);
void preferences_close_if_open(PreferencesWindow* window, int32_t flag);
int preferences_handler(MessageRecord* message);
void preferences_layout(PreferencesWindow* window);
void preferences_mode_update(PreferencesWindow* window);
void restart_answer(MessageRequest* question, int32_t answer);
void cache_defaults_fill(PreferencesWindow* window);
void preferences_lists_free(PreferencesWindow* window);
Status cache_dialog_open(PreferencesWindow* window, int rebuild);
int cache_dialog_handler(MessageRecord* message);
void cache_dialog_layout(CacheDialog* dialog);
void cache_dialog_close(CacheDialog* dialog, int32_t flag);
// The completion of the cache folder's request: a folder chosen (result 0) while the dialog is
// there becomes the dialog's path and marks the path edited; anything else is ignored.
void folder_request_done(FileRequest* request, int32_t result);
void help_show(uint32_t help_id, uint32_t input_flags, WindowRecord* owner);

// The completion record of the main window's preferences window; its owner sets the callback.
PreferencesCompletion* preferences_completion();
// The main window's About: closes an open preferences window and opens a new one (in its
// first-run form after a first-run restart). 0, or 14 when it cannot open.
Status preferences_window_open();

// The cores choices offered for a processor count: none below 2 threads; "Single core only",
// "Use half" above 2, then "Use all cores". Answers the count and the mode of each entry.
int32_t preferences_core_modes(int32_t threads, int32_t* modes);
// The entry shown for a configured cores mode (3 is the default: all cores).
int32_t preferences_core_index(uint32_t mode, int32_t count, const int32_t* modes);
// Scales a picture to width x height: copied at its own size, otherwise sampled at twice the
// size and each 2 x 2 block averaged in linear light.
void about_picture_scale(const uint32_t* source, int32_t source_width, int32_t source_height,
                         uint32_t* out, int32_t width, int32_t height);
// The about picture for a display mode from the two pictures a and b (width x height raw words;
// a null one stands for the uniform picture of -1): a alone in modes 0, 2 and above 13, b alone
// in mode 1; otherwise b and a (a and b in modes 11 and 12) combined through the mode's field
// conversion. Writes out; false when memory is short.
bool about_picture_combine(const uint32_t* a, const uint32_t* b, int32_t width, int32_t height,
                           uint8_t mode, uint32_t* out);
// The reminder entry for a number of minutes (0 "Never" ... above 24 "After 30 mins").
uint32_t preferences_reminder_index(int32_t minutes);
